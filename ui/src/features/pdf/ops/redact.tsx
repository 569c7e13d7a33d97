import { EyeOff } from "lucide-react";
import { Note } from "../../../components/formControls";
import { textFor } from "../../../texts/texts.logic";
import { blank, termsOf } from "../formPieces.logic";
import { inputClass } from "../formParts";
import { PDF, defineOperation, type OpFormProps } from "../operation";

const t = textFor;

export interface RedactOptions {
  op: "redact";
  terms: string[];
}

function RedactForm({ options: { op, terms }, set }: OpFormProps<RedactOptions>) {
  return (
    <>
      <label className="block space-y-1 text-sm">
        <span>{t("pdf.redact.terms")}</span>
        <textarea
          className={`${inputClass} block w-full font-mono`}
          rows={4}
          placeholder={t("pdf.redact.placeholder")}
          value={terms.join("\n")}
          onChange={(e) => set({ op, terms: termsOf(e.target.value) })}
        />
      </label>
      <Note>{t("pdf.redact.note")}</Note>
    </>
  );
}

export const redact = defineOperation({
  id: "redact",
  op: "redact",
  icon: EyeOff,
  accept: PDF,
  defaults: (): RedactOptions => ({ op: "redact", terms: [] }),
  validate: ({ terms }) => (terms.some((term) => !blank(term)) ? null : "pdf.redact.needTerms"),
  Form: RedactForm,
});
