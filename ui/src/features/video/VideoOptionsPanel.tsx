import { pickers } from "../../bridge/pickers";
import { Button, TitledSection } from "../../components/controls";
import { CheckField, Hint, OptionalNumberField, SelectField } from "../../components/formControls";
import { CodecField } from "../../shared/media/CodecField";
import { QUALITY_LEVELS } from "../../shared/media/mediaOptions";
import { textFor } from "../../texts/texts.logic";
import { ModelGate } from "../../tool/ModelGate";
import { withOptional } from "../../tool/options.logic";
import { baseName } from "../../tool/toolPage.logic";
import { TimeField } from "./TimeField";
import {
  AUDIO_FORMATS,
  FRAME_RATES,
  hasAudioBitrate,
  hasCodecChoice,
  INITIAL_AUTO_SUBTITLES,
  isAudioFormat,
  MEDIA_FORMATS,
  RESOLUTIONS,
  SPOKEN_LANGUAGES,
  validateVideoOptions,
  VIDEO_AUDIO_KBPS,
  VIDEO_FORMATS,
  type AutoSubtitles,
  type MediaFormat,
  type Trim,
  type VideoOptions,
} from "./video.logic";
import type { TextKey } from "../../texts/catalogue";

const BITRATE = "bitrate";
const DEFAULT_KBPS = 4000;

function FormatMenu({ value, onChange }: { value: MediaFormat; onChange: (format: MediaFormat) => void }) {
  const group = (label: TextKey, formats: readonly MediaFormat[]) => (
    <optgroup label={textFor(label)}>
      {formats.map((f) => (
        <option key={f} value={f}>
          {textFor(`video.formatNames.${f}`)}
        </option>
      ))}
    </optgroup>
  );
  return (
    <label className="flex items-center gap-2 text-sm">
      <span>{textFor("video.format")}</span>
      <select
        className="rounded-md border border-border bg-background px-2 py-1"
        value={value}
        onChange={(e) => {
          const picked = MEDIA_FORMATS.find((f) => f === e.target.value);
          if (picked !== undefined) onChange(picked);
        }}
        data-testid="video-format"
      >
        {group("video.videoFormats", VIDEO_FORMATS)}
        {group("video.audioFormats", AUDIO_FORMATS)}
      </select>
    </label>
  );
}

function AutoSubtitlesFields({ auto, set, showOutput }: { auto: AutoSubtitles; set: (next: AutoSubtitles) => void; showOutput: boolean }) {
  return (
    <div className="space-y-2 pl-6">
      <ModelGate id={auto.model === "better" ? "speechBetter" : "speechStandard"} />
      <div className="flex flex-wrap items-center gap-4">
        <SelectField
          label={textFor("video.auto.language")}
          value={auto.language}
          options={SPOKEN_LANGUAGES.map((code) => [code, textFor(`video.auto.lang.${code}`)] as const)}
          onChange={(language) => set({ ...auto, language })}
          testId="auto-language"
        />
        <SelectField
          label={textFor("video.auto.model")}
          value={auto.model}
          options={[
            ["standard", textFor("video.auto.standard")],
            ["better", textFor("video.auto.better")],
          ]}
          onChange={(model) => set({ ...auto, model })}
          testId="auto-model"
        />
        <CheckField label={textFor("video.auto.translate")} checked={auto.translate} onChange={(translate) => set({ ...auto, translate })} />
      </div>
      {showOutput && (
        <div role="radiogroup" aria-label={textFor("video.auto.output")} className="flex flex-wrap gap-4 text-sm">
          {(["file", "burn"] as const).map((mode) => (
            <label key={mode} className="flex items-center gap-2">
              <input type="radio" name="auto-subtitles-output" checked={auto.mode === mode} onChange={() => set({ ...auto, mode })} />
              <span>{textFor(`video.auto.${mode}`)}</span>
            </label>
          ))}
        </div>
      )}
    </div>
  );
}

export function VideoOptionsPanel({ options, onChange }: { options: VideoOptions; onChange: (next: VideoOptions) => void }) {
  const title = textFor("video.options");
  const { format, quality } = options;
  const audioOnly = isAudioFormat(format);
  const gif = format === "gif";
  // An audio format always keeps the sound, whatever the box said for video.
  const soundRemoved = !audioOnly && options.removeAudio;
  const problem = validateVideoOptions(options);
  const setTrim = (key: keyof Trim, value: number | undefined) => onChange({ ...options, trim: withOptional(options.trim, key, value) });
  const pickSubtitles = async () => {
    const path = await pickers.pickSubtitles().catch(() => null);
    if (path !== null) onChange({ ...options, subtitles: path });
  };

  return (
    <TitledSection title={title} smallTitle loose>
      <div className="space-y-1">
        <FormatMenu value={format} onChange={(next) => onChange({ ...options, format: next })} />
        {audioOnly && <Hint>{textFor("video.extractNote")}</Hint>}
      </div>
      {!audioOnly && (
        <div className="flex flex-wrap items-center gap-4">
          <SelectField
            label={textFor("video.resolution")}
            value={options.resolution}
            options={RESOLUTIONS.map((r) => [r, r === "keep" ? textFor("video.keep") : `${r}p`] as const)}
            onChange={(resolution) => onChange({ ...options, resolution })}
            testId="video-resolution"
          />
          <OptionalNumberField
            label={textFor("video.fps")}
            keepText={textFor("video.keep")}
            value={options.fps}
            choices={FRAME_RATES}
            onChange={(v) => onChange(withOptional(options, "fps", v))}
            testId="video-fps"
          />
          {!gif && (
            <SelectField
              label={textFor("video.quality")}
              value={quality.mode === "quality" ? quality.level : BITRATE}
              options={[...QUALITY_LEVELS.map((l) => [l, textFor(`video.levels.${l}`)] as const), [BITRATE, textFor("video.levels.bitrate")]]}
              onChange={(v) =>
                onChange({
                  ...options,
                  quality: v === BITRATE ? { mode: "bitrate", kbps: DEFAULT_KBPS } : { mode: "quality", level: v },
                })
              }
              testId="video-quality"
            />
          )}
          {!gif && quality.mode === "bitrate" && (
            <label className="flex items-center gap-2 text-sm">
              <input
                type="number"
                min={100}
                max={100000}
                aria-label={textFor("video.levels.bitrate")}
                className="w-28 rounded-md border border-border bg-background px-2 py-1"
                value={Number.isFinite(quality.kbps) ? quality.kbps : ""}
                onChange={(e) => onChange({ ...options, quality: { mode: "bitrate", kbps: e.target.valueAsNumber } })}
                data-testid="video-kbps"
              />
              <span>kbps</span>
            </label>
          )}
        </div>
      )}
      <div className="flex flex-wrap items-center gap-4">
        {hasAudioBitrate(format) && !soundRemoved && (
          <SelectField
            label={textFor("video.audioBitrate")}
            value={String(options.audioKbps)}
            options={VIDEO_AUDIO_KBPS.map((k) => [String(k), `${k} kbps`] as const)}
            onChange={(v) => onChange({ ...options, audioKbps: Number(v) })}
            testId="video-audio"
          />
        )}
        {(audioOnly || (!gif && !soundRemoved)) && (
          <CheckField
            label={textFor("video.normalize")}
            title={textFor("video.normalizeHint")}
            checked={options.normalize}
            onChange={(normalize) => onChange({ ...options, normalize })}
            testId="video-normalize"
          />
        )}
        {hasCodecChoice(format) && (
          <CodecField
            value={options.codec}
            onChange={(codec) => onChange({ ...options, codec })}
            testId="video-codec"
            container={format}
          />
        )}
        {!audioOnly && !gif && (
          <CheckField
            label={textFor("video.removeAudio")}
            checked={options.removeAudio}
            onChange={(removeAudio) => onChange({ ...options, removeAudio })}
            testId="video-remove-audio"
          />
        )}
      </div>
      {!audioOnly && !options.merge && (
        <div className="space-y-1">
          <div className="flex flex-wrap items-center gap-2 text-sm">
            <span>{textFor("video.subtitles")}</span>
            {options.subtitles !== undefined ? (
              <>
                <span className="truncate" title={options.subtitles}>
                  {baseName(options.subtitles)}
                </span>
                <Button variant="link" onClick={() => onChange(withOptional(options, "subtitles", undefined))}>
                  {textFor("video.subtitlesRemove")}
                </Button>
              </>
            ) : (
              <Button variant="outline" onClick={() => void pickSubtitles()}>
                {textFor("video.subtitlesAdd")}
              </Button>
            )}
          </div>
          <Hint>{textFor("video.subtitlesHint")}</Hint>
        </div>
      )}
      {!options.merge && (
        <div className="space-y-2">
          <CheckField
            label={textFor("video.auto.title")}
            checked={options.autoSubtitles !== undefined}
            onChange={(on) => onChange(withOptional(options, "autoSubtitles", on ? INITIAL_AUTO_SUBTITLES : undefined))}
            testId="video-auto"
          />
          <Hint>{textFor("video.auto.hint")}</Hint>
          {options.autoSubtitles !== undefined && (
            <AutoSubtitlesFields
              auto={options.autoSubtitles}
              set={(autoSubtitles) => onChange({ ...options, autoSubtitles })}
              showOutput={!audioOnly && !soundRemoved}
            />
          )}
        </div>
      )}
      <div className="space-y-1">
        {/* Joining clears the trim: its fields start empty when they come back. */}
        <CheckField label={textFor("video.merge")} checked={options.merge} onChange={(merge) => onChange({ ...options, merge, trim: merge ? {} : options.trim })} testId="video-merge" />
        <Hint>{textFor("video.mergeHint")}</Hint>
      </div>
      {!options.merge && (
        <div className="space-y-1">
          <div className="flex flex-wrap items-center gap-4 text-sm">
            <span>{textFor("video.trim")}</span>
            <TimeField label={textFor("video.start")} onChange={(v) => setTrim("start", v)} testId="trim-start" />
            <TimeField label={textFor("video.end")} onChange={(v) => setTrim("end", v)} testId="trim-end" />
          </div>
          <Hint>{textFor("video.trimHint")}</Hint>
        </div>
      )}
      {problem !== null && (
        <p className="text-sm text-danger" data-testid="video-error">
          {textFor(problem)}
        </p>
      )}
    </TitledSection>
  );
}
