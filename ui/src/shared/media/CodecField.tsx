import { SelectField } from "../../components/formControls";
import { textFor } from "../../texts/texts.logic";
import { CODECS, codecTextKey, type VideoCodec } from "./mediaOptions";

/** The video codec menu of files made in `container`; while no codec is chosen it shows the standard one. */
export function CodecField({
  value,
  onChange,
  testId,
  container = "mp4",
}: {
  value: VideoCodec | undefined;
  onChange: (codec: VideoCodec) => void;
  testId: string;
  container?: string;
}) {
  return (
    <SelectField
      label={textFor("codec.label")}
      title={textFor("codec.hint")}
      value={value ?? "h264"}
      options={CODECS.map((c) => [c, textFor(codecTextKey(c, container))] as const)}
      onChange={onChange}
      testId={testId}
    />
  );
}
