// The ring drawn around the mouse pointer in a recording. Its window is
// transparent and follows the pointer; the page only draws the ring.
const GOLD = "#f2a93b";

export function CursorRing() {
  return (
    <div aria-hidden data-view="cursor-ring" className="flex h-screen w-screen items-center justify-center">
      <div
        data-testid="cursor-ring"
        className="rounded-full"
        style={{ width: 44, height: 44, boxSizing: "border-box", border: `4px solid ${GOLD}`, background: `${GOLD}33` }}
      />
    </div>
  );
}
