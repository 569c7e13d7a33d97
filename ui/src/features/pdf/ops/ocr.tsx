import { ScanText } from "lucide-react";
import { CheckField, Note } from "../../../components/formControls";
import { textFor } from "../../../texts/texts.logic";
import { OCR_LANGUAGES } from "../formPieces.logic";
import { OcrLanguages, languagesReason } from "../OcrLanguages";
import { PDF_AND_PICTURES, defineOperation, type OpFormProps } from "../operation";

const t = textFor;

export interface OcrOptions {
  op: "ocr";
  languages: string[];
  alsoText: boolean;
}

function OcrForm({ options, set }: OpFormProps<OcrOptions>) {
  return (
    <>
      <OcrLanguages languages={options.languages} set={(languages) => set({ ...options, languages })} />
      <CheckField label={t("pdf.ocrAlsoText")} checked={options.alsoText} onChange={(alsoText) => set({ ...options, alsoText })} />
      <Note>{t("pdf.ocrNote")}</Note>
    </>
  );
}

export const ocr = defineOperation({
  id: "ocr",
  op: "ocr",
  icon: ScanText,
  accept: PDF_AND_PICTURES,
  remembered: true,
  defaults: (): OcrOptions => ({ op: "ocr", languages: [...OCR_LANGUAGES], alsoText: false }),
  validate: languagesReason,
  Form: OcrForm,
});
