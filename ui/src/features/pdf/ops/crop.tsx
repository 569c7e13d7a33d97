import { Crop } from "lucide-react";
import { Note } from "../../../components/formControls";
import { textFor } from "../../../texts/texts.logic";
import { NumberField } from "../formParts";
import { PDF, defineOperation, type OpFormProps } from "../operation";
import { typedNumber } from "../typedNumbers.logic";

const t = textFor;

export interface CropOptions {
  op: "crop";
  /** Percent of the page cut off the top, right, bottom and left. */
  margins: number[];
}

const CROP_SIDES = ["top", "right", "bottom", "left"] as const;

function CropForm({ options: { op, margins }, set }: OpFormProps<CropOptions>) {
  return (
    <>
      <div className="flex flex-wrap gap-4">
        {CROP_SIDES.map((side, i) => (
          <NumberField
            key={side}
            label={t(`pdf.crop.${side}`)}
            value={margins[i] ?? Number.NaN}
            min={0}
            max={45}
            step={0.5}
            suffix="%"
            onText={(text) => set({ op, margins: margins.map((m, j) => (j === i ? typedNumber(text) : m)) })}
          />
        ))}
      </div>
      <Note>{t("pdf.crop.note")}</Note>
    </>
  );
}

const marginOk = (m: number) => Number.isFinite(m) && m >= 0 && m <= 45;

export const crop = defineOperation({
  id: "crop",
  op: "crop",
  icon: Crop,
  accept: PDF,
  defaults: (): CropOptions => ({ op: "crop", margins: [5, 5, 5, 5] }),
  validate: ({ margins }) => {
    const [top = Number.NaN, right = Number.NaN, bottom = Number.NaN, left = Number.NaN] = margins;
    if (![top, right, bottom, left].every(marginOk) || top + bottom >= 90 || right + left >= 90) return "pdf.crop.range";
    return null;
  },
  Form: CropForm,
});
