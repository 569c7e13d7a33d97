/** The shell's content area, marked `data-screen-scroller`: the one element that scrolls a screen. */
export function screenScroller(): HTMLElement | null {
  return document.querySelector<HTMLElement>("[data-screen-scroller]");
}

/** Shows the current screen's content from its top. */
export function scrollScreenToTop() {
  const scroller = screenScroller();
  if (scroller) scroller.scrollTop = 0;
}
