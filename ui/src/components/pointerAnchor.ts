import { screenScroller } from "./screenScroll";

/**
 * Keeps whatever lies under the resting pointer in its place while the screen around
 * it changes size: job rows that come in above it or grow, a note or a notice bar
 * that appears. The screen is scrolled by as much as the thing moved, so a click aimed
 * at Start or at a job's cancel button lands on it. WebKitGTK has no scroll anchoring
 * of its own, and Chromium's picks its anchor by itself (the scroller turns it off).
 * A scroll by the user, or by the page on purpose, takes what is then under the
 * pointer as the new anchor. Answers the function that stops it.
 */
// What the pointer rests on in the screen, and where it was last seen.
let anchor: { element: Element; top: number } | null = null;

/** Whether the pointer rests on something inside `container`: the user is aiming there. */
export function pointerRestsIn(container: Element | null): boolean {
  return container !== null && anchor !== null && container.contains(anchor.element);
}

export function holdUnderPointer(): () => void {
  const scroller = screenScroller();
  if (scroller === null) return () => {};
  let pointer: { x: number; y: number } | null = null;
  // Where the last hold left the scroll. Its own scroll event comes a frame later, and
  // by then the page may have changed again: taking what is then under the pointer as
  // the anchor would lose that change.
  let heldAt: number | null = null;

  const pick = () => {
    const element = pointer === null ? null : document.elementFromPoint(pointer.x, pointer.y);
    anchor = element !== null && scroller.contains(element) ? { element, top: element.getBoundingClientRect().top } : null;
  };
  const hold = () => {
    if (anchor === null || !anchor.element.isConnected) return pick();
    const moved = anchor.element.getBoundingClientRect().top - anchor.top;
    if (moved !== 0) {
      scroller.scrollTop += moved;
      heldAt = scroller.scrollTop;
    }
    anchor.top = anchor.element.getBoundingClientRect().top;
  };
  const scrolled = () => {
    const held = heldAt !== null && scroller.scrollTop === heldAt;
    heldAt = null;
    if (!held) pick();
  };

  const move = (e: PointerEvent) => {
    pointer = { x: e.clientX, y: e.clientY };
    pick();
  };
  const leave = () => {
    pointer = null;
    anchor = null;
  };
  // Sizes change after layout and before painting: the content and the scroller
  // itself (a notice bar above it takes its height from it).
  const sizes = new ResizeObserver(hold);
  const watch = () => {
    sizes.disconnect();
    sizes.observe(scroller);
    for (const child of Array.from(scroller.children)) sizes.observe(child);
  };
  const screens = new MutationObserver(watch);
  watch();
  screens.observe(scroller, { childList: true });
  window.addEventListener("pointermove", move, { passive: true });
  document.documentElement.addEventListener("pointerleave", leave);
  scroller.addEventListener("scroll", scrolled, { passive: true });
  return () => {
    anchor = null;
    sizes.disconnect();
    screens.disconnect();
    window.removeEventListener("pointermove", move);
    document.documentElement.removeEventListener("pointerleave", leave);
    scroller.removeEventListener("scroll", scrolled);
  };
}
