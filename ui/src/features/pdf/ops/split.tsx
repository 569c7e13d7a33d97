import { Scissors } from "lucide-react";
import { textFor } from "../../../texts/texts.logic";
import { Menu, NumberField, inputClass } from "../formParts";
import { blank } from "../formPieces.logic";
import { PDF, choicesOf, defineOperation, type OpFormProps } from "../operation";
import { wholeNumber } from "../typedNumbers.logic";

const t = textFor;

export type SplitMode = { kind: "every" } | { kind: "everyN"; n: number | null } | { kind: "ranges"; ranges: string };
export interface SplitOptions {
  op: "split";
  mode: SplitMode;
}

function SplitForm({ options, set }: OpFormProps<SplitOptions>) {
  const { op, mode } = options;
  const setMode = (next: SplitMode) => set({ op, mode: next });
  const pick = (kind: SplitMode["kind"]) =>
    setMode(kind === "everyN" ? { kind, n: 2 } : kind === "ranges" ? { kind, ranges: "" } : { kind: "every" });
  return (
    <>
      <Menu
        label={t("pdf.splitMode")}
        value={mode.kind}
        choices={choicesOf(["every", "everyN", "ranges"] as const, (k) => `pdf.splitModes.${k}`)}
        onChange={pick}
      />
      {mode.kind === "everyN" && (
        <NumberField label={t("pdf.pagesPerFile")} value={mode.n} min={1} onText={(text) => setMode({ kind: "everyN", n: wholeNumber(text) })} />
      )}
      {mode.kind === "ranges" && (
        <label className="flex items-center gap-3 text-sm">
          <span>{t("pdf.splitModes.ranges")}</span>
          <input
            className={`${inputClass} flex-1`}
            placeholder={t("pdf.rangesHint")}
            value={mode.ranges}
            onChange={(e) => setMode({ kind: "ranges", ranges: e.target.value })}
          />
        </label>
      )}
    </>
  );
}

export const split = defineOperation({
  id: "split",
  op: "split",
  icon: Scissors,
  accept: PDF,
  defaults: (): SplitOptions => ({ op: "split", mode: { kind: "every" } }),
  validate: ({ mode }) => {
    if (mode.kind === "everyN" && !(typeof mode.n === "number" && Number.isFinite(mode.n) && mode.n >= 1)) return "pdf.needPagesPerFile";
    if (mode.kind === "ranges" && blank(mode.ranges)) return "pdf.needRanges";
    return null;
  },
  Form: SplitForm,
});
