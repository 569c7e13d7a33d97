import { ScanLine } from "lucide-react";
import { Note } from "../../../components/formControls";
import { textFor } from "../../../texts/texts.logic";
import { OCR_LANGUAGES } from "../formPieces.logic";
import { OcrLanguages, languagesReason } from "../OcrLanguages";
import { PICTURES, defineOperation, type OpFormProps } from "../operation";

export interface ScanOptions {
  op: "scan";
  languages: string[];
}

function ScanForm({ options, set }: OpFormProps<ScanOptions>) {
  return (
    <>
      <OcrLanguages languages={options.languages} set={(languages) => set({ ...options, languages })} />
      <Note>{textFor("pdf.scanNote")}</Note>
    </>
  );
}

export const scan = defineOperation({
  id: "scan",
  op: "scan",
  icon: ScanLine,
  accept: PICTURES,
  ordered: true,
  remembered: true,
  defaults: (): ScanOptions => ({ op: "scan", languages: [...OCR_LANGUAGES] }),
  validate: languagesReason,
  Form: ScanForm,
});
