import { create } from "zustand";
import { remembersOptions, type PdfOpId, type PdfOptions } from "./pdfOptions.logic";

// The options the user left on the operations that keep them, for as long as the page is open.

interface LeftOptions {
  left: Partial<Record<PdfOpId, PdfOptions>>;
  leave: (id: PdfOpId, options: PdfOptions) => void;
}

export const useLeftOptions = create<LeftOptions>((set) => ({
  left: {},
  leave: (id, options) => {
    if (remembersOptions(id)) set((s) => ({ left: { ...s.left, [id]: options } }));
  },
}));
