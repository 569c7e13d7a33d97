// The capture tools' texts.
export const captureTexts = {
  capture: {
    privacy: "Screenshots and text never leave your computer.",
  },
} as const;
