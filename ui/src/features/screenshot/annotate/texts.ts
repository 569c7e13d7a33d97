// The annotation editor's texts.
export const annotateTexts = {
  annotate: {
    title: "Annotate",
    close: "Close",
    tools: "Tools",
    toolNames: {
      arrow: "Arrow",
      rect: "Box",
      ellipse: "Ellipse",
      line: "Line",
      pen: "Pen",
      highlight: "Highlighter",
      text: "Text",
      step: "Numbered step",
      blur: "Blur (hide details)",
      crop: "Crop",
    },
    width: "Thickness",
    widths: { "0": "Thin", "1": "Medium", "2": "Thick" },
    undo: "Undo (Ctrl+Z)",
    redo: "Redo (Ctrl+Y)",
    textPrompt: "Type the text, then press Enter",
    save: "Save and copy",
    removeCrop: "Remove crop",
    saveNote: 'Saved as a new file "<name> (edited).png"; the original stays as it was.',
    saved: "Saved and copied.",
  },
} as const;
