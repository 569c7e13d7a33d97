import { Camera, Clapperboard, ImagePlus, Pipette, ScanText, ScrollText, Video, type LucideIcon } from "lucide-react";
import { useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { captureApi, type CaptureMode } from "../../bridge/api/capture";
import { friendlyError } from "../../bridge/errors.logic";
import { pickers } from "../../bridge/pickers";
import { ErrorLine } from "../../components/controls";
import { ScreenHeading } from "../../components/ScreenHeading";
import { textFor } from "../../texts/texts.logic";
import { AnnotateEditor } from "./annotate/AnnotateEditor";
import { CaptureSettingsPanel } from "../../shared/captureSettings/CaptureSettingsPanel";

// The picking of an area belongs to the recorder's set-up, not to a tile.
const MODE_TILES: readonly [Exclude<CaptureMode, "pick">, LucideIcon][] = [
  ["image", Camera],
  ["text", ScanText],
  ["color", Pipette],
  ["record", Video],
  ["gif", Clapperboard],
  ["scroll", ScrollText],
];

function editedPath(state: unknown): string | null {
  const edit = (state as { edit?: unknown } | null)?.edit;
  return typeof edit === "string" && edit !== "" ? edit : null;
}

function Tile({ icon: Icon, title, desc, onClick, mode }: { icon: LucideIcon; title: string; desc: string; onClick: () => void; mode: string }) {
  return (
    <button
      type="button"
      data-mode={mode}
      onClick={onClick}
      className="flex items-start gap-3 rounded-lg border border-border p-4 text-left transition-colors hover:border-primary hover:bg-primary-tint"
    >
      <Icon className="mt-0.5 size-6 shrink-0 text-primary" aria-hidden />
      <span>
        <span className="block font-semibold">{title}</span>
        <span className="block text-sm text-muted-foreground">{desc}</span>
      </span>
    </button>
  );
}

/** Screenshots: one tile per capture mode, a way into the annotation editor, and the capture settings. */
export function ScreenshotScreen() {
  const location = useLocation();
  const navigate = useNavigate();
  const [failure, setFailure] = useState<string | null>(null);
  const edit = editedPath(location.state);

  if (edit) {
    return (
      <section className="mx-auto max-w-5xl p-6" data-screen="screenshot">
        {/* A new picture gets a fresh editor: its history belongs to one file. */}
        <AnnotateEditor key={edit} path={edit} onClose={() => void navigate("/screenshot", { state: null })} />
      </section>
    );
  }

  const start = (mode: CaptureMode) => {
    setFailure(null);
    captureApi.captureStart(mode).catch((error: unknown) => setFailure(friendlyError(error)));
  };
  const annotate = async () => {
    const [first] = await pickers.pickFiles().catch(() => []);
    if (first) void navigate("/screenshot", { state: { edit: first } });
  };

  return (
    <section className="mx-auto max-w-4xl space-y-5 p-6" data-screen="screenshot">
      <ScreenHeading title={textFor("tools.screenshot.name")} summary={textFor("tools.screenshot.summary")} />
      <div className="grid gap-3" style={{ gridTemplateColumns: "repeat(auto-fill, minmax(230px, 1fr))" }}>
        {MODE_TILES.map(([mode, icon]) => (
          <Tile
            key={mode}
            mode={mode}
            icon={icon}
            title={textFor(`capture.actions.${mode}.name`)}
            desc={textFor(`capture.actions.${mode}.desc`)}
            onClick={() => start(mode)}
          />
        ))}
        <Tile
          mode="annotate"
          icon={ImagePlus}
          title={textFor("capture.annotateOpen")}
          desc={textFor("capture.annotateOpenDesc")}
          onClick={() => void annotate()}
        />
      </div>
      <CaptureSettingsPanel />
      {failure && (
        <ErrorLine testId="screenshot-failure">{failure}</ErrorLine>
      )}
    </section>
  );
}
