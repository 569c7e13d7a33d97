import { Shrink } from "lucide-react";
import type { Job } from "../../../bridge/api/jobs";
import { Note } from "../../../components/formControls";
import { textFor } from "../../../texts/texts.logic";
import { Menu } from "../formParts";
import { PDF, choicesOf, defineOperation, needsNothing, type OpFormProps } from "../operation";
import { PdfCompressResult } from "../PdfCompressResult";

const t = textFor;

export interface CompressOptions {
  op: "compress";
  level: "high" | "medium" | "low";
  /** Pictures above it are scaled down to it; absent, they keep their size. */
  dpi?: number;
}

function CompressForm({ options, set }: OpFormProps<CompressOptions>) {
  const { op } = options;
  return (
    <>
      <Menu
        label={t("pdf.level")}
        value={options.level}
        choices={choicesOf(["high", "medium", "low"] as const, (l) => `pdf.levels.${l}`)}
        onChange={(level) => set({ ...options, level })}
      />
      <Menu
        label={t("pdf.shrinkImages")}
        value={String(options.dpi ?? 0)}
        choices={[
          { value: "0", text: t("pdf.shrinkOff") },
          { value: "150", text: t("pdf.shrink150") },
          { value: "100", text: t("pdf.shrink100") },
          { value: "72", text: t("pdf.shrink72") },
        ]}
        onChange={(dpi) => set(dpi === "0" ? { op, level: options.level } : { ...options, dpi: Number(dpi) })}
      />
      <Note>{t("pdf.shrinkHint")}</Note>
    </>
  );
}

export const compress = defineOperation({
  id: "compress",
  op: "compress",
  icon: Shrink,
  accept: PDF,
  defaults: (): CompressOptions => ({ op: "compress", level: "medium" }),
  validate: needsNothing,
  Form: CompressForm,
  jobDetail: (job: Job) => <PdfCompressResult job={job} />,
});
