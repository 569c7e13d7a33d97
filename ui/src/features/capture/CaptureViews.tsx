// The capture windows' views. Each window is created by the native side for a
// capture or a recording and picks its view by its label.
import { CaptureOverlay } from "./CaptureOverlay";
import { CursorRing } from "./CursorRing";
import { PreviewWindow } from "./PreviewWindow";
import { RecordingBar } from "./RecordingBar";

export function OverlayView({ index }: { index: number }) {
  return (
    <div className="h-screen w-screen" data-view="overlay" data-monitor={index}>
      <CaptureOverlay index={index} />
    </div>
  );
}

export function PreviewView() {
  return (
    <div className="h-screen w-screen" data-view="preview">
      <PreviewWindow />
    </div>
  );
}

export function RecordingBarView() {
  return (
    <div className="h-screen w-screen" data-view="recbar">
      <RecordingBar />
    </div>
  );
}

export function CursorRingView() {
  return <CursorRing />;
}
