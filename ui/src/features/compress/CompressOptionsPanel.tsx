import { TitledSection } from "../../components/controls";
import { Chip, Hint, OptionalNumberField, PresetChips, SelectField } from "../../components/formControls";
import { CodecField } from "../../shared/media/CodecField";
import { QUALITY_LEVELS } from "../../shared/media/mediaOptions";
import { textFor } from "../../texts/texts.logic";
import { withOptional } from "../../tool/options.logic";
import { outputNameNote } from "../../tool/toolPage.logic";
import {
  activeCompressPreset,
  applyCompressPreset,
  COMPRESS_AUDIO_KBPS,
  MAX_FPS,
  MAX_HEIGHTS,
  PRESET_ORDER,
  SIZE_CHIPS,
  validateCompressOptions,
  type CompressOptions,
} from "./compress.logic";

export function CompressOptionsPanel({
  options,
  onChange,
  firstFile = null,
}: {
  options: CompressOptions;
  onChange: (next: CompressOptions) => void;
  firstFile?: string | null;
}) {
  const title = textFor("compress.options");
  const preset = activeCompressPreset(options);
  const problem = validateCompressOptions(options);
  const mode = options.mode;

  return (
    <TitledSection title={title} smallTitle>
      <PresetChips
        label={textFor("compress.platforms")}
        presets={PRESET_ORDER}
        active={preset}
        nameOf={(name) => textFor(`compress.platformNames.${name}`)}
        onPick={(name) => onChange(applyCompressPreset(name))}
      />
      <SelectField
        label={textFor("compress.mode")}
        value={mode.kind}
        options={[
          ["target", textFor("compress.modes.target")],
          ["quality", textFor("compress.modes.quality")],
        ]}
        onChange={(kind) =>
          onChange({ ...options, mode: kind === "target" ? { kind: "target", mb: 50 } : { kind: "quality", level: "medium" } })
        }
        testId="compress-mode"
      />
      {mode.kind === "target" ? (
        <div role="group" aria-label={textFor("compress.size")} className="flex flex-wrap items-center gap-2 text-sm">
          {SIZE_CHIPS.map((mb) => (
            <Chip key={mb} pressed={mode.mb === mb} onClick={() => onChange({ ...options, mode: { kind: "target", mb } })}>
              {`${mb} MB`}
            </Chip>
          ))}
          <label className="flex items-center gap-2">
            <span className={SIZE_CHIPS.some((mb) => mb === mode.mb) ? "text-muted-foreground" : "font-semibold text-primary"}>
              {textFor("compress.custom")}
            </span>
            <input
              type="number"
              min={0.5}
              step={1}
              className="w-24 rounded-md border border-border bg-background px-2 py-1"
              value={Number.isFinite(mode.mb) ? mode.mb : ""}
              onChange={(e) => onChange({ ...options, mode: { kind: "target", mb: e.target.valueAsNumber } })}
              data-testid="compress-mb"
            />
            <span>MB</span>
          </label>
        </div>
      ) : (
        <div role="group" aria-label={textFor("compress.modes.quality")} className="flex flex-wrap items-center gap-2">
          {QUALITY_LEVELS.map((level) => (
            <Chip key={level} pressed={mode.level === level} onClick={() => onChange({ ...options, mode: { kind: "quality", level } })}>
              {textFor(`compress.levels.${level}`)}
            </Chip>
          ))}
        </div>
      )}
      <div className="flex flex-wrap items-center gap-4">
        <OptionalNumberField
          label={textFor("compress.maxResolution")}
          keepText={textFor("compress.keep")}
          value={options.maxHeight}
          choices={MAX_HEIGHTS}
          choiceText={(h) => `${h}p`}
          onChange={(v) => onChange(withOptional(options, "maxHeight", v))}
          testId="compress-height"
        />
        <OptionalNumberField
          label={textFor("compress.maxFps")}
          keepText={textFor("compress.keep")}
          value={options.maxFps}
          choices={MAX_FPS}
          onChange={(v) => onChange(withOptional(options, "maxFps", v))}
          testId="compress-fps"
        />
        <SelectField
          label={textFor("compress.audio")}
          value={String(options.audioKbps)}
          options={COMPRESS_AUDIO_KBPS.map((k) => [String(k), `${k} kbps`] as const)}
          onChange={(v) => onChange({ ...options, audioKbps: Number(v) })}
          testId="compress-audio"
        />
        <CodecField value={options.codec} onChange={(codec) => onChange({ ...options, codec })} testId="compress-codec" />
      </div>
      <Hint>{outputNameNote(textFor("compress.outputNote"), firstFile)}</Hint>
      {problem !== null && (
        <p className="text-sm text-danger" data-testid="compress-error">
          {textFor(problem)}
        </p>
      )}
    </TitledSection>
  );
}
