import { Languages } from "lucide-react";
import { Note } from "../../../components/formControls";
import { textFor } from "../../../texts/texts.logic";
import { ModelGate } from "../../../tool/ModelGate";
import { TRANSLATION_TARGETS } from "../formPieces.logic";
import { Menu } from "../formParts";
import { PDF_OR_TEXT, defineOperation, needsNothing, type OpFormProps } from "../operation";

const t = textFor;

export interface TranslateOptions {
  op: "translate";
  to: string;
}

function TranslateForm({ options: { op, to }, set }: OpFormProps<TranslateOptions>) {
  return (
    <>
      <ModelGate id="assistant" />
      <Menu
        label={t("pdf.ai.to")}
        value={to}
        choices={TRANSLATION_TARGETS.map((name) => ({ value: name, text: name }))}
        onChange={(chosen) => set({ op, to: chosen })}
      />
      <Note>{t("pdf.ai.translateNote")}</Note>
    </>
  );
}

export const translate = defineOperation({
  id: "translate",
  op: "translate",
  icon: Languages,
  accept: PDF_OR_TEXT,
  defaults: (): TranslateOptions => ({ op: "translate", to: "English" }),
  validate: needsNothing,
  Form: TranslateForm,
});
