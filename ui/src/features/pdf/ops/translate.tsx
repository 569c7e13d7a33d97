import { Languages } from "lucide-react";
import { TRANSLATION_TARGETS } from "../formPieces.logic";
import { PDF_OR_TEXT, choiceForm, defineOperation, needsNothing } from "../operation";

export interface TranslateOptions {
  op: "translate";
  to: string;
}

export const translate = defineOperation({
  id: "translate",
  op: "translate",
  icon: Languages,
  accept: PDF_OR_TEXT,
  defaults: (): TranslateOptions => ({ op: "translate", to: "English" }),
  validate: needsNothing,
  Form: choiceForm<TranslateOptions, "to">({
    field: "to",
    label: "pdf.ai.to",
    choices: () => TRANSLATION_TARGETS.map((name) => ({ value: name, text: name })),
    note: "pdf.ai.translateNote",
    model: "assistant",
  }),
});
