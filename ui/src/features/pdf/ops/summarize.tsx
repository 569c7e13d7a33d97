import { Sparkles } from "lucide-react";
import { Note } from "../../../components/formControls";
import { textFor } from "../../../texts/texts.logic";
import { ModelGate } from "../../../tool/ModelGate";
import { Menu } from "../formParts";
import { PDF_OR_TEXT, choicesOf, defineOperation, needsNothing, type OpFormProps } from "../operation";

const t = textFor;

export interface SummarizeOptions {
  op: "summarize";
  length: "short" | "detailed";
}

function SummarizeForm({ options: { op, length }, set }: OpFormProps<SummarizeOptions>) {
  return (
    <>
      <ModelGate id="assistant" />
      <Menu
        label={t("pdf.ai.length")}
        value={length}
        choices={choicesOf(["short", "detailed"] as const, (l) => `pdf.ai.${l}`)}
        onChange={(chosen) => set({ op, length: chosen })}
      />
      <Note>{t("pdf.ai.summaryNote")}</Note>
    </>
  );
}

export const summarize = defineOperation({
  id: "summarize",
  op: "summarize",
  icon: Sparkles,
  accept: PDF_OR_TEXT,
  defaults: (): SummarizeOptions => ({ op: "summarize", length: "short" }),
  validate: needsNothing,
  Form: SummarizeForm,
});
