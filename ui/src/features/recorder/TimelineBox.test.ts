import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { TimelineBox } from "./TimelineBox";

const timeline = { duration: 10, width: 320, height: 180, hasAudio: false, thumbnails: [], peaks: [] };

function partMarks(speed: number, muted: boolean): string {
  const html = renderToStaticMarkup(
    createElement(TimelineBox, {
      timeline,
      parts: [{ id: 1, start: 0, end: 5, speed, muted }],
      selected: null,
      playhead: 0,
      onSeek: () => {},
      onSelect: () => {},
    }),
  );
  return html.slice(html.indexOf('data-testid="timeline-part"'));
}

describe("TimelineBox", () => {
  it("marks a muted part with a drawn speaker, not a character the system font may lack", () => {
    const marks = partMarks(1.5, true);
    expect(marks).toContain("1.5×");
    expect(marks).toMatch(/<svg[^>]*data-testid="muted-mark"/);
    expect(marks).not.toMatch(/\p{Extended_Pictographic}/u);
  });

  it("marks nothing on a part at normal speed with its sound", () => {
    expect(partMarks(1, false)).not.toContain("muted-mark");
    expect(partMarks(1, false)).not.toContain("×");
  });
});
