import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { HashRouter } from "react-router";
import { windowLabel } from "./bridge/nativeApi";
import { CursorRingView, OverlayView, PreviewView, RecordingBarView } from "./capture/CaptureViews";
import { AppShell } from "./shell/AppShell";
import { rootClassesForLabel, viewForLabel, type View } from "./shell/edition.logic";
// Loaded before the first drawing so the stored settings are in place.
import "./stores/settings";
import { initTheme } from "./stores/theme";
import "./styles/index.css";

function ViewFor({ view }: { view: View }) {
  switch (view.kind) {
    case "overlay":
      return <OverlayView index={view.index} />;
    case "preview":
      return <PreviewView />;
    case "recbar":
      return <RecordingBarView />;
    case "cursorRing":
      return <CursorRingView />;
    case "shell":
      return (
        <HashRouter>
          <AppShell />
        </HashRouter>
      );
  }
}

initTheme();
const label = windowLabel();
document.documentElement.classList.add(...rootClassesForLabel(label));

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <ViewFor view={viewForLabel(label)} />
    </StrictMode>,
  );
}
