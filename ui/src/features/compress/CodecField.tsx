import { SelectField } from "../../components/formControls";
import { textFor } from "../../texts/texts.logic";
import { CODECS, type VideoCodec } from "./compress.logic";

/** The video codec menu; while no codec is chosen it shows H.264. */
export function CodecField({ value, onChange, testId }: { value: VideoCodec | undefined; onChange: (codec: VideoCodec) => void; testId: string }) {
  return (
    <SelectField
      label={textFor("codec.label")}
      title={textFor("codec.hint")}
      value={value ?? "h264"}
      options={CODECS.map((c) => [c, textFor(`codec.${c}`)] as const)}
      onChange={onChange}
      testId={testId}
    />
  );
}
