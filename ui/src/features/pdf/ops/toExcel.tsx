import { FileSpreadsheet } from "lucide-react";
import { PDF, choiceForm, choicesOf, defineOperation, needsNothing } from "../operation";

export interface ToSheetOptions {
  op: "toSheet";
  format: string;
}

export const toExcel = defineOperation({
  id: "toExcel",
  op: "toSheet",
  icon: FileSpreadsheet,
  accept: PDF,
  defaults: (): ToSheetOptions => ({ op: "toSheet", format: "xlsx" }),
  validate: needsNothing,
  Form: choiceForm<ToSheetOptions, "format">({
    field: "format",
    label: "pdf.toWord.format",
    choices: () => choicesOf(["xlsx", "ods", "csv"] as const, (f) => `pdf.toExcel.${f}` as const),
    note: "pdf.toExcel.note",
  }),
});
