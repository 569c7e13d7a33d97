import { Signature } from "lucide-react";
import { PDF, defineOperation } from "../operation";
import { StampPanel } from "../StampPanel";
import { stampReason, type StampOptions } from "../stamp.logic";

export const sign = defineOperation({
  id: "sign",
  op: "stamp",
  icon: Signature,
  accept: PDF,
  defaults: (): StampOptions => ({ op: "stamp", card: "sign", spec: { signature: { image: "", page: 0, x: 0.62, y: 0.82, width: 0.25 } } }),
  validate: stampReason,
  Form: StampPanel,
});
