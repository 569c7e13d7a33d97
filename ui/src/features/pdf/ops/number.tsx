import { Hash } from "lucide-react";
import { PDF, defineOperation } from "../operation";
import { StampPanel } from "../StampPanel";
import { stampReason, type StampOptions } from "../stamp.logic";

export const number = defineOperation({
  id: "number",
  op: "stamp",
  icon: Hash,
  accept: PDF,
  defaults: (): StampOptions => ({ op: "stamp", card: "number", spec: { pageNumbers: { position: "bottomCenter", format: "{n}", start: 1, skipFirst: false } } }),
  validate: stampReason,
  Form: StampPanel,
});
