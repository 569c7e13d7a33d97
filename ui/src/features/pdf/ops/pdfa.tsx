import { Archive } from "lucide-react";
import { PDF, defineOperation, needsNothing, noteForm } from "../operation";

export const pdfa = defineOperation({
  id: "pdfa",
  op: "toPdfa",
  icon: Archive,
  accept: PDF,
  defaults: (): { op: "toPdfa" } => ({ op: "toPdfa" }),
  validate: needsNothing,
  Form: noteForm("pdf.pdfa.note"),
});
