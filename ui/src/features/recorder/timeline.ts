/** What `recorder_timeline` answers about a video: its length, size, thumbnails and loudness. */
export interface Timeline {
  duration: number;
  width: number;
  height: number;
  hasAudio: boolean;
  thumbnails: string[];
  peaks: number[];
}
