import { FileText } from "lucide-react";
import { PDF, choiceForm, choicesOf, defineOperation, needsNothing } from "../operation";

export interface ToOfficeOptions {
  op: "toOffice";
  format: string;
  /** The LibreOffice the user chose in the settings; absent, the one found is used. */
  libreofficePath?: string;
}

export const toWord = defineOperation({
  id: "toWord",
  op: "toOffice",
  icon: FileText,
  accept: PDF,
  defaults: (): ToOfficeOptions => ({ op: "toOffice", format: "docx" }),
  validate: needsNothing,
  toSend: (options, { libreofficePath }) => (libreofficePath !== null ? { ...options, libreofficePath } : options),
  Form: choiceForm<ToOfficeOptions, "format">({
    field: "format",
    label: "pdf.toWord.format",
    choices: () => choicesOf(["docx", "odt", "rtf", "md", "txt"] as const, (f) => `pdf.toWord.${f}` as const),
    note: "pdf.toWord.note",
  }),
});
