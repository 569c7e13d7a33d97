import { createElement, isValidElement, type ReactElement, type ReactNode } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it, vi } from "vitest";
import { newPart, type EditPart } from "./editor.logic";
import { createPlayhead } from "./playhead";
import { TimelineBox } from "./TimelineBox";

const timeline = { duration: 10, width: 320, height: 180, hasAudio: false, thumbnails: [], peaks: [] };

function partMarks(speed: number, muted: boolean): string {
  const html = renderToStaticMarkup(
    createElement(TimelineBox, {
      timeline,
      parts: [{ id: 1, start: 0, end: 5, speed, muted }],
      selected: null,
      playhead: createPlayhead(),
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

type Props = Record<string, unknown> & { children?: ReactNode; onClick?: (e: unknown) => void };

/** The elements of a rendered tree whose test id is `id`. */
function byTestId(node: ReactNode, id: string): ReactElement<Props>[] {
  if (Array.isArray(node)) return node.flatMap((child: ReactNode) => byTestId(child, id));
  if (!isValidElement<Props>(node)) return [];
  return [...(node.props["data-testid"] === id ? [node] : []), ...byTestId(node.props.children, id)];
}

describe("TimelineBox clicks", () => {
  // The box spans 400 pixels from x = 100 on the screen; the recording lasts 10 s.
  const rect = () => ({ left: 100, width: 400 });
  const box = { getBoundingClientRect: rect };
  const click = (clientX: number, detail = 1) => ({ clientX, detail, stopPropagation: () => {} });

  function render(parts: EditPart[]) {
    const onSeek = vi.fn();
    const onSelect = vi.fn();
    const tree = TimelineBox({ timeline, parts, selected: null, playhead: createPlayhead(), onSeek, onSelect });
    const buttons = byTestId(tree, "timeline-part");
    expect(buttons).toHaveLength(parts.length);
    const clickPart = (i: number, event: object) => buttons[i]?.props.onClick?.({ ...event, currentTarget: { parentElement: box } });
    return { onSeek, onSelect, tree, clickPart };
  }

  it("passes the clicked moment on with the part under a pointer click, the whole-length part too", () => {
    const whole = newPart(0, 10);
    const view = render([whole]);
    view.clickPart(0, click(300));
    expect(view.onSelect).toHaveBeenCalledWith(whole, 5);
  });

  it("passes no moment on for a part chosen with the keyboard", () => {
    const view = render([newPart(0, 4), newPart(4, 10)]);
    view.clickPart(1, click(0, 0));
    expect(view.onSelect).toHaveBeenCalledWith(expect.objectContaining({ start: 4 }), null);
  });

  it("seeks to the clicked moment on a gap between parts", () => {
    const view = render([newPart(0, 2), newPart(8, 10)]);
    (view.tree.props as Props).onClick?.({ ...click(250), currentTarget: box });
    expect(view.onSeek).toHaveBeenCalledWith(3.75);
    expect(view.onSelect).not.toHaveBeenCalled();
  });
});
