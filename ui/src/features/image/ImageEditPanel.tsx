import { FlipHorizontal2, FlipVertical2, Crop, RotateCcw, RotateCw } from "lucide-react";
import { useState, type ReactNode } from "react";
import { captureApi } from "../../bridge/api/capture";
import { cn } from "../../components/cn";
import { Chip, Hint, Note } from "../../components/formControls";
import { fillText, textFor } from "../../texts/texts.logic";
import { withOptional } from "../../tool/options.logic";
import { useShellCall } from "../../tool/useShellCall";
import { CropPreview } from "./CropPreview";
import { boxOnOriginal, boxOnTurned, centredCrop, CROP_RATIOS, turned, turnOf, WHOLE_PICTURE, type ImageOptions } from "./image.logic";
import { useTurnedPicture } from "./useTurnedPicture";

function ToolButton({ label, pressed, onClick, children }: { label: string; pressed?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      aria-pressed={pressed}
      onClick={onClick}
      className={cn(
        "inline-flex items-center gap-1 rounded-md border px-2 py-1 text-sm",
        pressed ? "border-primary bg-primary-tint" : "border-border bg-background hover:bg-muted",
      )}
    >
      {children}
    </button>
  );
}

/** A picture's preview for the crop, tied to the file it shows. */
interface Preview {
  path: string;
  url: string;
  aspect: number | null;
}

export function ImageEditPanel({ options, set, file }: { options: ImageOptions; set: (next: ImageOptions) => void; file: string | null }) {
  const [ratio, setRatio] = useState<number | null>(null);
  const [preview, setPreview] = useState<Preview | null>(null);
  const cropOn = options.crop !== undefined;

  // Unsupported or oversized pictures get no preview; the loading line stays.
  useShellCall(
    cropOn && file !== null ? () => captureApi.imageDataUrl(file) : null,
    [cropOn, file],
    (url) => file !== null && setPreview({ path: file, url, aspect: null }),
  );
  const shown = preview !== null && preview.path === file ? preview : null;
  // The preview faces as the output will: turned and flipped. Its boxes are drawn
  // there and stored for the picture as loaded, which the job crops first.
  const turn = turnOf(options);
  const shownUrl = useTurnedPicture(shown?.url ?? null, turn);
  // Kept for the picture as loaded; the preview's is that of the turned picture.
  const sideways = turn.rotate % 180 !== 0;
  const facing = (a: number) => (sideways ? 1 / a : a);
  const aspect = facing(shown?.aspect ?? 1);
  const rotate = options.rotate ?? 0;

  const chooseRatio = (next: number | null) => {
    setRatio(next);
    if (next !== null) set({ ...options, crop: boxOnOriginal(centredCrop(next, aspect), turn) });
  };

  return (
    <div className="space-y-2">
      <div className="flex flex-wrap items-center gap-2 text-sm">
        <span>{textFor("image.edit.title")}</span>
        <ToolButton label={textFor("image.edit.left")} onClick={() => set({ ...options, rotate: turned(options.rotate, -90) })}>
          <RotateCcw size={16} aria-hidden="true" />
        </ToolButton>
        <ToolButton label={textFor("image.edit.right")} onClick={() => set({ ...options, rotate: turned(options.rotate, 90) })}>
          <RotateCw size={16} aria-hidden="true" />
        </ToolButton>
        <ToolButton label={textFor("image.edit.flipH")} pressed={options.flipH === true} onClick={() => set({ ...options, flipH: !options.flipH })}>
          <FlipHorizontal2 size={16} aria-hidden="true" />
        </ToolButton>
        <ToolButton label={textFor("image.edit.flipV")} pressed={options.flipV === true} onClick={() => set({ ...options, flipV: !options.flipV })}>
          <FlipVertical2 size={16} aria-hidden="true" />
        </ToolButton>
        <ToolButton label={textFor("image.edit.crop")} pressed={cropOn} onClick={() => set(withOptional(options, "crop", cropOn ? undefined : WHOLE_PICTURE))}>
          <Crop size={16} aria-hidden="true" />
          {textFor("image.edit.crop")}
        </ToolButton>
        {rotate !== 0 && <span data-testid="image-turned">{fillText(textFor("image.edit.turned"), { deg: rotate })}</span>}
      </div>
      {options.crop !== undefined && (
        <div className="space-y-2">
          <div className="flex flex-wrap items-center gap-2">
            {CROP_RATIOS.map((choice) => (
              <Chip key={choice.label} pressed={ratio === choice.ratio} onClick={() => chooseRatio(choice.ratio)}>
                {choice.ratio === null ? textFor("image.edit.free") : choice.label}
              </Chip>
            ))}
          </div>
          <Hint>{textFor("image.edit.cropHint")}</Hint>
          {file === null ? (
            <Note>{textFor("image.edit.addFirst")}</Note>
          ) : shown === null || shownUrl === null ? (
            <Note>{textFor("image.edit.loading")}</Note>
          ) : (
            <CropPreview
              url={shownUrl}
              box={boxOnTurned(options.crop, turn)}
              ratio={ratio}
              aspect={aspect}
              onBox={(crop) => set({ ...options, crop: boxOnOriginal(crop, turn) })}
              onAspect={(a) => setPreview((p) => (p && p.path === shown.path ? { ...p, aspect: facing(a) } : p))}
            />
          )}
          <Hint>{textFor("image.edit.batchNote")}</Hint>
        </div>
      )}
    </div>
  );
}
