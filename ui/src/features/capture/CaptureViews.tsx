// The capture windows' views. Each window is created by the native side for a
// capture or a recording; their screens come with the capture features, and
// until then they show an empty, transparent surface.

export function OverlayView({ index }: { index: number }) {
  return <div className="h-screen w-screen" data-view="overlay" data-monitor={index} />;
}

export function PreviewView() {
  return <div className="h-screen w-screen" data-view="preview" />;
}

export function RecordingBarView() {
  return <div className="h-screen w-screen" data-view="recbar" />;
}

export function CursorRingView() {
  return <div className="h-screen w-screen" data-view="cursor-ring" />;
}
