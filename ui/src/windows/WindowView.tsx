import { HashRouter } from "react-router";
import { AppShell } from "../app/AppShell";
import { CursorRingView, OverlayView, PreviewView, RecordingBarView } from "../features/capture/CaptureViews";
import type { View } from "./windows.logic";

/** The root of one window: the main window gets the app with its routes, capture windows their bare views. */
export function WindowView({ view }: { view: View }) {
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
