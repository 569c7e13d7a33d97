import { RotateCw } from "lucide-react";
import { ErrorLine } from "../../../components/controls";
import { Note } from "../../../components/formControls";
import { textFor } from "../../../texts/texts.logic";
import { PDF, defineOperation, onlyFile, type OpFormProps } from "../operation";
import { PageEditor } from "../PageEditor";
import type { PageEdit } from "../pageEditor.logic";

const t = textFor;

export interface PagesOptions {
  op: "pages";
  pages: PageEdit[];
}

function PagesForm({ options, set, files }: OpFormProps<PagesOptions>) {
  const { op } = options;
  const file = onlyFile(files);
  if (files.length === 0) return <Note>{t("pdf.pickOne")}</Note>;
  if (file === null) return <ErrorLine>{t("pdf.onlyOne")}</ErrorLine>;
  return <PageEditor key={file} file={file} onChange={(pages) => set({ op, pages })} />;
}

export const pages = defineOperation({
  id: "pages",
  op: "pages",
  icon: RotateCw,
  accept: PDF,
  defaults: (): PagesOptions => ({ op: "pages", pages: [] }),
  validate: (options, files) => {
    if (files.length > 1) return "pdf.onlyOne";
    // The pages the editor last reported belong to a PDF that may since have left the list.
    return files.length === 0 || options.pages.length === 0 ? "pdf.pickOne" : null;
  },
  Form: PagesForm,
});
