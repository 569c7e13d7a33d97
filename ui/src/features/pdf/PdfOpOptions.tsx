import { ModelGate } from "../../tool/ModelGate";
import { textFor } from "../../texts/texts.logic";
import { FillPanel } from "./FillPanel";
import type { FillSpec } from "./fill.logic";
import { ErrorLine } from "../../components/controls";
import { CheckField, Note } from "../../components/formControls";
import { Menu, NumberField, inputClass } from "./formParts";
import { PageEditor } from "./PageEditor";
import {
  TRANSLATION_TARGETS,
  termsOf,
  toggleLanguage,
  type PdfOptions,
  type SplitMode,
} from "./pdfOptions.logic";
import { StampPanel } from "./StampPanel";
import { typedNumber, wholeNumber } from "./typedNumbers.logic";
import type { TextKey } from "../../texts/catalogue";

export interface PdfOpOptionsProps {
  options: PdfOptions;
  set: (options: PdfOptions) => void;
  files: readonly string[];
  confirmation: string;
  setConfirmation: (text: string) => void;
}

const t = textFor;
const choicesOf = <T extends string>(values: readonly T[], key: (v: T) => TextKey) => values.map((value) => ({ value, text: t(key(value)) }));

/** The one PDF an editor works on, when exactly one is listed. */
function onlyFile(files: readonly string[]): string | null {
  return files.length === 1 ? (files[0] ?? null) : null;
}

export function PdfOpOptions({ options, set, files, confirmation, setConfirmation }: PdfOpOptionsProps) {
  const { op } = options;
  switch (op) {
    case "merge":
    case "fromImages":
      return <Note>{t("pdf.orderNote")}</Note>;
    case "split":
      return <SplitForm mode={options.mode!} set={(mode) => set({ op, mode })} />;
    case "compress":
      return (
        <>
          <Menu
            label={t("pdf.level")}
            value={options.level!}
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
    case "pages": {
      const file = onlyFile(files);
      if (files.length === 0) return <Note>{t("pdf.pickOne")}</Note>;
      if (file === null) return <ErrorLine>{t("pdf.onlyOne")}</ErrorLine>;
      return <PageEditor key={file} file={file} onChange={(pages) => set({ op, pages })} />;
    }
    case "toImages":
      return (
        <>
          <Menu
            label={t("pdf.imageFormat")}
            value={options.format!}
            choices={[
              { value: "png", text: "PNG" },
              { value: "jpg", text: "JPG" },
            ]}
            onChange={(format) => set({ ...options, format })}
          />
          <Menu
            label={t("pdf.dpi")}
            value={String(options.dpi)}
            choices={["72", "150", "300", "600"].map((d) => ({ value: d, text: d }))}
            onChange={(dpi) => set({ ...options, dpi: Number(dpi) })}
          />
        </>
      );
    case "ocr":
    case "scan":
      return <OcrForm options={options} set={set} />;
    case "toOffice":
      return (
        <>
          <Menu
            label={t("pdf.toWord.format")}
            value={options.format!}
            choices={choicesOf(["docx", "odt", "rtf", "md", "txt"] as const, (f) => `pdf.toWord.${f}`)}
            onChange={(format) => set({ op, format })}
          />
          <Note>{t("pdf.toWord.note")}</Note>
        </>
      );
    case "toSheet":
      return (
        <>
          <Menu
            label={t("pdf.toWord.format")}
            value={options.format!}
            choices={choicesOf(["xlsx", "ods", "csv"] as const, (f) => `pdf.toExcel.${f}`)}
            onChange={(format) => set({ op, format })}
          />
          <Note>{t("pdf.toExcel.note")}</Note>
        </>
      );
    case "summarize":
      return (
        <>
          <ModelGate id="assistant" />
          <Menu
            label={t("pdf.ai.length")}
            value={options.length!}
            choices={choicesOf(["short", "detailed"] as const, (l) => `pdf.ai.${l}`)}
            onChange={(length) => set({ op, length })}
          />
          <Note>{t("pdf.ai.summaryNote")}</Note>
        </>
      );
    case "translate":
      return (
        <>
          <ModelGate id="assistant" />
          <Menu
            label={t("pdf.ai.to")}
            value={options.to!}
            choices={TRANSLATION_TARGETS.map((name) => ({ value: name, text: name }))}
            onChange={(to) => set({ op, to })}
          />
          <Note>{t("pdf.ai.translateNote")}</Note>
        </>
      );
    case "toPdfa":
      return <Note>{t("pdf.pdfa.note")}</Note>;
    case "toSlides":
      return <Note>{t("pdf.toPowerPoint.note")}</Note>;
    case "repair":
      return <Note>{t("pdf.repair.note")}</Note>;
    case "compare":
      return <Note>{t("pdf.compare.note")}</Note>;
    case "redact":
      return (
        <>
          <label className="block space-y-1 text-sm">
            <span>{t("pdf.redact.terms")}</span>
            <textarea
              className={`${inputClass} block w-full font-mono`}
              rows={4}
              placeholder={t("pdf.redact.placeholder")}
              value={(options.terms ?? []).join("\n")}
              onChange={(e) => set({ op, terms: termsOf(e.target.value) })}
            />
          </label>
          <Note>{t("pdf.redact.note")}</Note>
        </>
      );
    case "crop":
      return <CropForm margins={options.margins!} set={(margins) => set({ op, margins })} />;
    case "stamp":
      return <StampPanel options={options} set={set} />;
    case "fill":
      return <FillPanel options={options as PdfOptions & { spec: FillSpec }} set={set} file={onlyFile(files)} />;
    case "protect":
    case "unlock":
      return (
        <>
          <PasswordField label={t("pdf.password")} value={options.password ?? ""} onChange={(password) => set({ op, password })} />
          {op === "protect" && (
            <>
              <PasswordField label={t("pdf.confirm")} value={confirmation} onChange={setConfirmation} />
              <Note>{t("pdf.protectNote")}</Note>
            </>
          )}
        </>
      );
    default:
      return null;
  }
}

function PasswordField({ label, value, onChange }: { label: string; value: string; onChange: (text: string) => void }) {
  return (
    <label className="flex items-center gap-3 text-sm">
      <span className="w-36">{label}</span>
      <input type="password" autoComplete="new-password" className={inputClass} value={value} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}

function SplitForm({ mode, set }: { mode: SplitMode; set: (mode: SplitMode) => void }) {
  const pick = (kind: SplitMode["kind"]) =>
    set(kind === "everyN" ? { kind, n: 2 } : kind === "ranges" ? { kind, ranges: "" } : { kind: "every" });
  return (
    <>
      <Menu
        label={t("pdf.splitMode")}
        value={mode.kind}
        choices={choicesOf(["every", "everyN", "ranges"] as const, (k) => `pdf.splitModes.${k}`)}
        onChange={pick}
      />
      {mode.kind === "everyN" && (
        <NumberField label={t("pdf.pagesPerFile")} value={mode.n} min={1} onText={(text) => set({ kind: "everyN", n: wholeNumber(text) })} />
      )}
      {mode.kind === "ranges" && (
        <label className="flex items-center gap-3 text-sm">
          <span>{t("pdf.splitModes.ranges")}</span>
          <input
            className={`${inputClass} flex-1`}
            placeholder={t("pdf.rangesHint")}
            value={mode.ranges}
            onChange={(e) => set({ kind: "ranges", ranges: e.target.value })}
          />
        </label>
      )}
    </>
  );
}

function OcrForm({ options, set }: { options: PdfOptions; set: (options: PdfOptions) => void }) {
  const languages = options.languages ?? [];
  return (
    <>
      <fieldset className="flex flex-wrap items-center gap-4">
        <legend className="sr-only">{t("pdf.ocrLanguages")}</legend>
        <span aria-hidden className="text-sm">
          {t("pdf.ocrLanguages")}
        </span>
        {(["eng", "amh"] as const).map((code) => (
          <CheckField
            key={code}
            label={t(`pdf.ocrLang.${code}`)}
            checked={languages.includes(code)}
            onChange={(on) => set({ ...options, languages: toggleLanguage(languages, code, on) })}
          />
        ))}
      </fieldset>
      {options.op === "ocr" && (
        <CheckField label={t("pdf.ocrAlsoText")} checked={options.alsoText ?? false} onChange={(alsoText) => set({ ...options, alsoText })} />
      )}
      <Note>{t(options.op === "scan" ? "pdf.scanNote" : "pdf.ocrNote")}</Note>
    </>
  );
}

const CROP_SIDES = ["top", "right", "bottom", "left"] as const;

function CropForm({ margins, set }: { margins: number[]; set: (margins: number[]) => void }) {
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
            onText={(text) => set(margins.map((m, j) => (j === i ? typedNumber(text) : m)))}
          />
        ))}
      </div>
      <Note>{t("pdf.crop.note")}</Note>
    </>
  );
}
