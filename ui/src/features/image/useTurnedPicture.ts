import { useEffect, useState } from "react";
import { isTurned, type Turn } from "./image.logic";

/** The picture at `url` turned and flipped as an image job does after its crop, as a data URL. */
function drawTurned(url: string, turn: Turn): Promise<string> {
  return new Promise((resolve, reject) => {
    const picture = new Image();
    picture.onerror = () => reject(new Error("the preview picture could not be read"));
    picture.onload = () => {
      const sideways = turn.rotate % 180 !== 0;
      const canvas = document.createElement("canvas");
      canvas.width = sideways ? picture.naturalHeight : picture.naturalWidth;
      canvas.height = sideways ? picture.naturalWidth : picture.naturalHeight;
      const context = canvas.getContext("2d");
      if (!context) return reject(new Error("no canvas"));
      // Applied to the drawing in reverse: flips last, as the job does them last.
      context.translate(canvas.width / 2, canvas.height / 2);
      context.scale(turn.flipH ? -1 : 1, turn.flipV ? -1 : 1);
      context.rotate((turn.rotate * Math.PI) / 180);
      context.drawImage(picture, -picture.naturalWidth / 2, -picture.naturalHeight / 2);
      resolve(canvas.toDataURL("image/png"));
    };
    picture.src = url;
  });
}

/**
 * The preview as the output will face: `url` itself while nothing is turned, else a
 * turned copy once it is drawn (null until then).
 */
export function useTurnedPicture(url: string | null, turn: Turn): string | null {
  const { rotate, flipH, flipV } = turn;
  const [drawn, setDrawn] = useState<{ key: string; url: string } | null>(null);
  const key = `${rotate} ${flipH} ${flipV} ${url}`;
  const plain = url === null || !isTurned(turn);
  useEffect(() => {
    if (plain || url === null) return;
    let current = true;
    drawTurned(url, { rotate, flipH, flipV }).then(
      (turnedUrl) => current && setDrawn({ key, url: turnedUrl }),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [plain, url, rotate, flipH, flipV, key]);
  if (plain) return url;
  return drawn?.key === key ? drawn.url : null;
}
