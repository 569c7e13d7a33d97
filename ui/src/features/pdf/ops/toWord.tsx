import { FileText } from "lucide-react";
import { Note } from "../../../components/formControls";
import { textFor } from "../../../texts/texts.logic";
import { Menu } from "../formParts";
import { PDF, choicesOf, defineOperation, needsNothing, type OpFormProps } from "../operation";

const t = textFor;

export interface ToOfficeOptions {
  op: "toOffice";
  format: string;
  /** The LibreOffice the user chose in the settings; absent, the one found is used. */
  libreofficePath?: string;
}

function ToWordForm({ options: { op, format }, set }: OpFormProps<ToOfficeOptions>) {
  return (
    <>
      <Menu
        label={t("pdf.toWord.format")}
        value={format}
        choices={choicesOf(["docx", "odt", "rtf", "md", "txt"], (f) => `pdf.toWord.${f}`)}
        onChange={(chosen) => set({ op, format: chosen })}
      />
      <Note>{t("pdf.toWord.note")}</Note>
    </>
  );
}

export const toWord = defineOperation({
  id: "toWord",
  op: "toOffice",
  icon: FileText,
  accept: PDF,
  defaults: (): ToOfficeOptions => ({ op: "toOffice", format: "docx" }),
  validate: needsNothing,
  toSend: (options, { libreofficePath }) => (libreofficePath !== null ? { ...options, libreofficePath } : options),
  Form: ToWordForm,
});
