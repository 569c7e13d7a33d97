import { Check, Copy, FolderOpen, Pencil, Trash2, X } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { captureApi, onPreviewUpdate, type PreviewAction, type PreviewInfo } from "../../bridge/api/capture";
import { assetUrl, shell } from "../../bridge/api/shell";
import { Button } from "../../components/controls";
import type { TextKey } from "../../texts/catalogue";
import { textFor } from "../../texts/texts.logic";
import { LocalVideo } from "../../components/LocalVideo";

/** How long a result stays before the card closes itself, unless the pointer is on it. */
export const PREVIEW_CLOSE_MS = 8000;

const TITLES: Record<PreviewInfo["kind"], TextKey> = {
  image: "capture.savedCopied",
  text: "capture.textCopied",
  color: "capture.colorCopied",
  video: "capture.recordingSaved",
  error: "capture.failed",
  notice: "capture.notice",
};

// The native side closes the card and reports what went wrong elsewhere;
// a failed action simply changes nothing here.
function act(action: PreviewAction): Promise<boolean> {
  return captureApi.previewAction(action).then(
    () => true,
    () => false,
  );
}

/** The card that shows a capture's result in the corner of the screen. */
export function PreviewWindow() {
  // `shownAt` counts arrivals, so the same result sent twice still restarts the clock.
  const [shown, setShown] = useState<{ info: PreviewInfo; shownAt: number } | null>(null);
  const [copied, setCopied] = useState(false);
  const hovered = useRef(false);

  useEffect(() => {
    let alive = true;
    let arrivals = 0;
    const show = (info: PreviewInfo | null) => {
      if (!alive || !info) return;
      setShown({ info, shownAt: ++arrivals });
      setCopied(false);
    };
    captureApi.previewInfo().then(show, () => {});
    const off = onPreviewUpdate(show);
    return () => {
      alive = false;
      off();
    };
  }, []);

  const shownAt = shown?.shownAt;
  useEffect(() => {
    if (shownAt === undefined) return;
    const timer = window.setInterval(() => {
      if (!hovered.current) void act("close");
    }, PREVIEW_CLOSE_MS);
    return () => window.clearInterval(timer);
  }, [shownAt]);

  if (!shown) return null;
  const { info } = shown;
  const done = info.kind !== "error" && info.kind !== "notice";

  return (
    <article
      data-testid="preview-card"
      data-kind={info.kind}
      className="flex h-screen w-screen flex-col gap-2 border border-border bg-background p-3 text-foreground"
      onPointerEnter={() => (hovered.current = true)}
      onPointerLeave={() => (hovered.current = false)}
    >
      <header className="flex items-center gap-2">
        {done && <Check className="size-4 text-success" aria-hidden />}
        <h1 className="flex-1 truncate text-sm font-semibold">{textFor(TITLES[info.kind])}</h1>
        <Button variant="ghost" aria-label={textFor("capture.close")} onClick={() => void act("close")}>
          <X className="size-4" aria-hidden />
        </Button>
      </header>
      <div className="flex min-h-0 flex-1 flex-col">
        <PreviewBody info={info} />
      </div>
      {done && (
        <footer className="flex items-center gap-1">
          {info.kind !== "video" && (
            <SmallButton icon={<Copy className="size-3.5" aria-hidden />} onClick={() => void act("copy").then((ok) => ok && setCopied(true))}>
              {textFor(copied ? "capture.copied" : "capture.copy")}
            </SmallButton>
          )}
          {(info.kind === "image" || info.kind === "video") && (
            <>
              <SmallButton icon={<Pencil className="size-3.5" aria-hidden />} onClick={() => void act("edit")}>
                {textFor(info.kind === "image" ? "capture.edit" : "capture.openEditor")}
              </SmallButton>
              <SmallButton
                icon={<FolderOpen className="size-3.5" aria-hidden />}
                onClick={() => void shell.revealItem(info.path).catch(() => {})}
              >
                {textFor("jobs.showInFolder")}
              </SmallButton>
              <SmallButton
                className="ml-auto text-danger"
                icon={<Trash2 className="size-3.5" aria-hidden />}
                onClick={() => void act("delete")}
              >
                {textFor("capture.delete")}
              </SmallButton>
            </>
          )}
          {info.kind === "image" && <span className="sr-only">{`${info.width} × ${info.height}`}</span>}
        </footer>
      )}
    </article>
  );
}

function SmallButton({ icon, children, className, onClick }: { icon: ReactNode; children: ReactNode; className?: string; onClick: () => void }) {
  return (
    <Button variant="outline" className={`px-2 py-1 text-xs ${className ?? ""}`} onClick={onClick}>
      {icon}
      {children}
    </Button>
  );
}

function PreviewBody({ info }: { info: PreviewInfo }) {
  switch (info.kind) {
    case "image":
      return (
        <div className="flex min-h-0 flex-1 items-center justify-center rounded border border-border bg-muted">
          <img src={assetUrl(info.path)} alt="" className="max-h-full max-w-full object-contain" />
        </div>
      );
    case "text":
      return (
        <div
          dir="auto"
          data-testid="preview-text"
          className="min-h-0 flex-1 overflow-auto rounded border border-border p-2 text-sm break-words whitespace-pre-wrap"
        >
          {info.text}
        </div>
      );
    case "color":
      return (
        <div className="flex flex-1 items-center gap-3">
          <div className="size-16 rounded-lg border border-border" style={{ background: info.hex }} />
          <span className="font-mono text-2xl">{info.hex}</span>
        </div>
      );
    case "video":
      return (
        <div className="flex min-h-0 flex-1 items-center justify-center bg-black">
          <LocalVideo path={info.path} muted autoPlay loop className="max-h-full max-w-full" />
        </div>
      );
    case "error":
      return <p className="text-sm text-danger">{info.message}</p>;
    case "notice":
      return (
        <div className="flex flex-col items-start gap-2 text-sm">
          <p>{info.message}</p>
          {info.action === "shortcuts" && (
            <Button variant="outline" onClick={() => void act("open")}>
              {textFor("capture.changeShortcut")}
            </Button>
          )}
        </div>
      );
  }
}
