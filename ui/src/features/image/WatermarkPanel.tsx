import { pickers } from "../../bridge/pickers";
import { Button } from "../../components/controls";
import { CheckField, PercentSlider, SelectField } from "../../components/formControls";
import { fillText, textFor } from "../../texts/texts.logic";
import { withOptional } from "../../tool/options.logic";
import { baseName } from "../../tool/toolPage.logic";
import { DEFAULT_RENAME, POSITIONS, renamePreview, watermarkFor, type ImageOptions, type Watermark } from "./image.logic";

const MAX_TEXT = 200;
const MAX_PATTERN = 120;

type MarkKind = "none" | Watermark["kind"];

/** The watermark and the renaming of outputs. */
export function WatermarkPanel({ options, set }: { options: ImageOptions; set: (next: ImageOptions) => void }) {
  const mark = options.watermark;
  const setMark = (next: Watermark) => set({ ...options, watermark: next });
  const chooseLogo = async () => {
    const path = await pickers.pickImage().catch(() => null);
    if (path !== null && mark?.kind === "image") setMark({ ...mark, path });
  };

  return (
    <div className="space-y-3">
      <SelectField<MarkKind>
        label={textFor("image.watermark.title")}
        value={mark?.kind ?? "none"}
        options={[
          ["none", textFor("image.watermark.none")],
          ["text", textFor("image.watermark.text")],
          ["image", textFor("image.watermark.logo")],
        ]}
        onChange={(kind) => set(withOptional(options, "watermark", kind === "none" ? undefined : watermarkFor(kind)))}
        testId="watermark-kind"
      />
      {mark !== undefined && (
        <div className="flex flex-wrap items-center gap-4">
          {mark.kind === "text" ? (
            <>
              <input
                type="text"
                maxLength={MAX_TEXT}
                aria-label={textFor("image.watermark.text")}
                placeholder={textFor("image.watermark.textPlaceholder")}
                className="rounded-md border border-border bg-background px-2 py-1 text-sm"
                value={mark.text}
                onChange={(e) => setMark({ ...mark, text: e.target.value })}
                data-testid="watermark-text"
              />
              <label className="flex items-center gap-2 text-sm">
                <span>{textFor("image.watermark.color")}</span>
                <input type="color" aria-label={textFor("image.watermark.color")} value={mark.color} onChange={(e) => setMark({ ...mark, color: e.target.value })} />
              </label>
            </>
          ) : (
            <Button variant="outline" onClick={() => void chooseLogo()} title={mark.path || undefined}>
              {mark.path ? baseName(mark.path) : textFor("image.watermark.chooseLogo")}
            </Button>
          )}
          <SelectField
            label={textFor("image.watermark.position")}
            value={mark.position}
            options={POSITIONS.map((p) => [p, textFor(`image.watermark.positions.${p}`)] as const)}
            onChange={(position) => setMark({ ...mark, position })}
          />
          <PercentSlider
            label={textFor("image.watermark.size")}
            min={1}
            max={mark.kind === "text" ? 20 : 60}
            value={mark.size}
            onChange={(size) => setMark({ ...mark, size })}
            testId="watermark-size"
          />
          <PercentSlider
            label={textFor("image.watermark.opacity")}
            min={10}
            max={100}
            value={Math.round(mark.opacity * 100)}
            onChange={(v) => setMark({ ...mark, opacity: v / 100 })}
            testId="watermark-opacity"
          />
        </div>
      )}
      <CheckField
        label={textFor("image.rename.title")}
        checked={options.rename !== undefined}
        onChange={(on) => set(withOptional(options, "rename", on ? DEFAULT_RENAME : undefined))}
        testId="rename-on"
      />
      {options.rename !== undefined && (
        <div className="space-y-1">
          <input
            type="text"
            maxLength={MAX_PATTERN}
            aria-label={textFor("image.rename.title")}
            className="w-full rounded-md border border-border bg-background px-2 py-1 font-mono text-sm"
            value={options.rename}
            onChange={(e) => set({ ...options, rename: e.target.value })}
            data-testid="rename-pattern"
          />
          <p className="text-xs text-muted-foreground" data-testid="rename-example">
            {`${textFor("image.rename.hint")} ${fillText(textFor("image.rename.example"), { example: renamePreview(options.rename, "IMG_2041", 0, 12) })}`}
          </p>
        </div>
      )}
    </div>
  );
}
