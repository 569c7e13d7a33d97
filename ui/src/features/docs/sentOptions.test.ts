import { describe } from "vitest";
import { sentOptionsMatchFile } from "../../../tests/sentOptionsFile";
import { docsOptions } from "./docs.logic";

// The document screen opens on PDF and names LibreOffice only when the settings choose one.
describe("options as sent", () => {
  sentOptionsMatchFile("docs", {
    "as it opens": docsOptions("pdf", null),
    "to Word with the LibreOffice chosen in the settings": docsOptions("docx", "/opt/lo/program/soffice"),
  });
});
