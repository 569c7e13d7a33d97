import { TitledSection } from "../../components/controls";
import { CheckField, Hint, PresetChips, SelectField } from "../../components/formControls";
import { textFor } from "../../texts/texts.logic";
import { ModelGate } from "../../tool/ModelGate";
import { withOptional } from "../../tool/options.logic";
import { ImageEditPanel } from "./ImageEditPanel";
import {
  activeImagePreset,
  applyImagePreset,
  hasQuality,
  IMAGE_FORMATS,
  IMAGE_PRESET_ORDER,
  isOpaque,
  keepsMetadata,
  PDF_MODES,
  resizeDefaults,
  RESIZE_MODES,
  type ImageOptions,
} from "./image.logic";
import { ResizeFields } from "./ResizeFields";
import { WatermarkPanel } from "./WatermarkPanel";
import type { TextKey } from "../../texts/catalogue";

function metadataNoteKey(options: ImageOptions): TextKey {
  if (!options.keepMetadata) return "image.metadataNote";
  return keepsMetadata(options.format) ? "image.metadataKept" : "image.metadataUnsupported";
}

export function ImageOptionsPanel({
  options,
  onChange,
  file,
}: {
  options: ImageOptions;
  onChange: (next: ImageOptions) => void;
  file: string | null;
}) {
  const title = textFor("image.options");
  const preset = activeImagePreset(options);
  const format = options.format;

  return (
    <TitledSection title={title} smallTitle loose>
      <PresetChips
        label={textFor("image.presets")}
        presets={IMAGE_PRESET_ORDER}
        active={preset}
        nameOf={(name) => textFor(`image.presetNames.${name}`)}
        onPick={(name) => onChange(applyImagePreset(options, name))}
      />
      <div className="flex flex-wrap items-center gap-4">
        <SelectField
          label={textFor("image.format")}
          value={format}
          options={IMAGE_FORMATS.map((f) => [f, f.toUpperCase()] as const)}
          onChange={(next) => onChange({ ...options, format: next })}
          testId="image-format"
        />
        {hasQuality(format) && (
          <label className="flex items-center gap-2 text-sm">
            <span>{textFor("image.quality")}</span>
            <input
              type="range"
              min={1}
              max={100}
              value={options.quality}
              onChange={(e) => onChange({ ...options, quality: Number(e.target.value) })}
              data-testid="image-quality"
            />
            <span className="w-8 tabular-nums">{options.quality}</span>
          </label>
        )}
        {isOpaque(format) && (
          <label className="flex items-center gap-2 text-sm">
            <span>{textFor("image.background")}</span>
            <input
              type="color"
              aria-label={textFor("image.background")}
              value={options.background}
              onChange={(e) => onChange({ ...options, background: e.target.value })}
            />
          </label>
        )}
      </div>
      <div className="flex flex-wrap items-center gap-4">
        <SelectField
          label={textFor("image.resize")}
          value={options.resize.mode}
          options={RESIZE_MODES.map((m) => [m, textFor(`image.resizeModes.${m}`)] as const)}
          onChange={(mode) => onChange({ ...options, resize: { ...resizeDefaults[mode] } })}
          testId="resize-mode"
        />
        <ResizeFields resize={options.resize} onChange={(resize) => onChange({ ...options, resize })} />
      </div>
      <div className="space-y-1">
        <div className="flex flex-wrap items-center gap-4">
          {format === "pdf" && (
            <SelectField
              label={textFor("image.pdfMode")}
              value={options.pdfMode}
              options={PDF_MODES.map((m) => [m, textFor(`image.pdfModes.${m}`)] as const)}
              onChange={(pdfMode) => onChange({ ...options, pdfMode })}
              testId="image-pdf-mode"
            />
          )}
          <CheckField label={textFor("image.autoOrient")} checked={options.autoOrient} onChange={(autoOrient) => onChange({ ...options, autoOrient })} />
          <CheckField
            label={textFor("image.keepMetadata")}
            checked={options.keepMetadata}
            onChange={(keepMetadata) => onChange({ ...options, keepMetadata })}
          />
        </div>
        <Hint>{textFor(metadataNoteKey(options))}</Hint>
      </div>
      <ImageEditPanel options={options} set={onChange} file={file} />
      <div className="space-y-2">
        <SelectField
          label={textFor("image.upscale")}
          value={String(options.upscale ?? "off")}
          options={[
            ["off", textFor("image.upscaleOff")],
            ["2", "2×"],
            ["4", "4×"],
          ]}
          onChange={(v) => onChange(withOptional(options, "upscale", v === "off" ? undefined : (Number(v) as 2 | 4)))}
          testId="image-upscale"
        />
        <Hint>{textFor("image.upscaleHint")}</Hint>
        {options.upscale !== undefined && <ModelGate id="upscale" />}
        <CheckField
          label={textFor("image.blurFaces")}
          checked={options.blurFaces === true}
          onChange={(on) => onChange(withOptional(options, "blurFaces", on || undefined))}
        />
        <Hint>{textFor("image.blurFacesHint")}</Hint>
        {options.blurFaces === true && <ModelGate id="faces" />}
        <CheckField
          label={textFor("image.removeBg")}
          checked={options.removeBackground === true}
          onChange={(on) => onChange(withOptional(options, "removeBackground", on || undefined))}
        />
        <Hint>{textFor(isOpaque(format) ? "image.removeBgColour" : "image.removeBgHint")}</Hint>
        {options.removeBackground === true && <ModelGate id="background" />}
      </div>
      <WatermarkPanel options={options} set={onChange} />
    </TitledSection>
  );
}
