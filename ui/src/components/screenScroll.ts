/** Shows the current screen's content from its top: the shell's content area,
 *  marked `data-screen-scroller`, is the one element that scrolls a screen. */
export function scrollScreenToTop() {
  const scroller = document.querySelector("[data-screen-scroller]");
  if (scroller) scroller.scrollTop = 0;
}
