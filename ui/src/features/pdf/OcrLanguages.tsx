import { CheckField } from "../../components/formControls";
import { textFor } from "../../texts/texts.logic";
import { OCR_LANGUAGES, toggleLanguage } from "./formPieces.logic";

const t = textFor;

/** The languages text is read in, ticked in the order they are wanted. */
export function OcrLanguages({ languages, set }: { languages: readonly string[]; set: (languages: string[]) => void }) {
  return (
    <fieldset className="flex flex-wrap items-center gap-4">
      <legend className="sr-only">{t("pdf.ocrLanguages")}</legend>
      <span aria-hidden className="text-sm">
        {t("pdf.ocrLanguages")}
      </span>
      {OCR_LANGUAGES.map((code) => (
        <CheckField
          key={code}
          label={t(`pdf.ocrLang.${code}`)}
          checked={languages.includes(code)}
          onChange={(on) => set(toggleLanguage(languages, code, on))}
        />
      ))}
    </fieldset>
  );
}

/** Why Start waits while no language is ticked. */
export const languagesReason = ({ languages }: { languages: readonly string[] }) => (languages.length === 0 ? "pdf.ocrNoLang" : null);
