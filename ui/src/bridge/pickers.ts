import { openDialog } from "./api/shell";
import { IMAGE_FILTER, SUBTITLE_FILTER, pathAnswer, pathsAnswer } from "./pickers.logic";

/** The shell's open dialog, once for each kind of answer the screens want. */
export const pickers = {
  pickSoffice: async () => pathAnswer(await openDialog({ directory: false, multiple: false })),
  pickFiles: async () => pathsAnswer(await openDialog({ directory: false, multiple: true })),
  pickImage: async () => pathAnswer(await openDialog({ directory: false, multiple: false, filters: [IMAGE_FILTER] })),
  pickSubtitles: async () =>
    pathAnswer(await openDialog({ directory: false, multiple: false, filters: [SUBTITLE_FILTER] })),
  pickFolder: async () => pathAnswer(await openDialog({ directory: true, multiple: false })),
};
