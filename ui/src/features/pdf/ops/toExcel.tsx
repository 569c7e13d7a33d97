import { FileSpreadsheet } from "lucide-react";
import { Note } from "../../../components/formControls";
import { textFor } from "../../../texts/texts.logic";
import { Menu } from "../formParts";
import { PDF, choicesOf, defineOperation, needsNothing, type OpFormProps } from "../operation";

const t = textFor;

export interface ToSheetOptions {
  op: "toSheet";
  format: string;
}

function ToExcelForm({ options: { op, format }, set }: OpFormProps<ToSheetOptions>) {
  return (
    <>
      <Menu
        label={t("pdf.toWord.format")}
        value={format}
        choices={choicesOf(["xlsx", "ods", "csv"], (f) => `pdf.toExcel.${f}`)}
        onChange={(chosen) => set({ op, format: chosen })}
      />
      <Note>{t("pdf.toExcel.note")}</Note>
    </>
  );
}

export const toExcel = defineOperation({
  id: "toExcel",
  op: "toSheet",
  icon: FileSpreadsheet,
  accept: PDF,
  defaults: (): ToSheetOptions => ({ op: "toSheet", format: "xlsx" }),
  validate: needsNothing,
  Form: ToExcelForm,
});
