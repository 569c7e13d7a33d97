import { Sparkles } from "lucide-react";
import { PDF_OR_TEXT, choiceForm, choicesOf, defineOperation, needsNothing } from "../operation";

export interface SummarizeOptions {
  op: "summarize";
  length: "short" | "detailed";
}

export const summarize = defineOperation({
  id: "summarize",
  op: "summarize",
  icon: Sparkles,
  accept: PDF_OR_TEXT,
  defaults: (): SummarizeOptions => ({ op: "summarize", length: "short" }),
  validate: needsNothing,
  Form: choiceForm<SummarizeOptions, "length">({
    field: "length",
    label: "pdf.ai.length",
    choices: () => choicesOf(["short", "detailed"] as const, (l) => `pdf.ai.${l}`),
    note: "pdf.ai.summaryNote",
    model: "assistant",
  }),
});
