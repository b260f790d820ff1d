import { format_money } from "@/core/format";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import type { SubscriptionPlan } from "../types";

type PriceSection = { title: string; line: string; unit: string; rows: [string, string][] };

const PRICE_SECTIONS: readonly PriceSection[] = [
  {
    title: "文本生成",
    line: "按 Token 计费",
    unit: "百万 tokens",
    rows: [
      ["输入 · 缓存命中", "0.10"],
      ["输入 · 缓存未命中", "2.55"],
      ["输出", "10.20"],
    ],
  },
  {
    title: "图片生成",
    line: "按张计费，按输出图总像素分档",
    unit: "张",
    rows: [
      ["输入图（首张也收费）", "0.10"],
      ["输出图 · ≤ 261 万像素", "0.27"],
      ["输出图 · 261～463 万像素", "0.47"],
      ["输出图 · 463～830 万像素", "1.06"],
    ],
  },
  {
    title: "视频生成",
    line: "按秒计费；含输入视频时，输入视频每秒按同档单价的 60% 加收",
    unit: "秒",
    rows: [
      ["480p", "1.37"],
      ["720p", "3.08"],
      ["1080p", "7.63"],
      ["4K", "12.30"],
    ],
  },
];

const GIFTS: readonly [string, string][] = [
  ["新用户注册", "¥5.00"],
  ["首次充值", "¥1.00"],
  ["每月赠送", "¥5.00"],
];

function Section(props: { title: string; line?: string; children: React.ReactNode }) {
  return (
    <section className="flex flex-col gap-2">
      <h3 className="text-sm font-semibold text-fg">{props.title}</h3>
      {props.line ? <p className="text-xs text-fg-muted">{props.line}</p> : null}
      {props.children}
    </section>
  );
}

export function PricingDialog(props: { open: boolean; plans: readonly SubscriptionPlan[]; onClose: () => void }) {
  return (
    <Dialog
      open={props.open}
      onOpenChange={(open) => {
        if (!open) props.onClose();
      }}
    >
      <DialogContent className="max-h-[85vh] overflow-y-auto sm:max-w-2xl">
        <DialogHeader>
          <DialogTitle>计费与赠送说明</DialogTitle>
          <DialogDescription>价格以人民币元为单位，按实际用量计费。</DialogDescription>
        </DialogHeader>
        <div className="flex flex-col gap-5">
          {PRICE_SECTIONS.map((s) => (
            <Section key={s.title} title={s.title} line={s.line}>
              <Table>
                <TableHeader>
                  <TableRow>
                    <TableHead>项目</TableHead>
                    <TableHead>单价（元 / {s.unit}）</TableHead>
                  </TableRow>
                </TableHeader>
                <TableBody>
                  {s.rows.map(([label, price]) => (
                    <TableRow key={label}>
                      <TableCell>{label}</TableCell>
                      <TableCell className="font-mono tabular-nums">{price}</TableCell>
                    </TableRow>
                  ))}
                </TableBody>
              </Table>
            </Section>
          ))}
          <Section title="充值与订阅" line="充值最低 5 元，仅支持整数元，单笔上限 50000 元；档位 ¥10 / 20 / 50 / 100 / 300。">
            {props.plans.length > 0 ? (
              <Table>
                <TableHeader>
                  <TableRow>
                    <TableHead>套餐</TableHead>
                    <TableHead>周期</TableHead>
                    <TableHead>价格</TableHead>
                    <TableHead>到账余额</TableHead>
                  </TableRow>
                </TableHeader>
                <TableBody>
                  {props.plans.map((p) => (
                    <TableRow key={p.code}>
                      <TableCell>{p.name}</TableCell>
                      <TableCell>{p.cycle === "week" ? "7 天" : "1 个自然月"}</TableCell>
                      <TableCell className="font-mono tabular-nums">{format_money(p.price_amount)}</TableCell>
                      <TableCell className="font-mono tabular-nums">{format_money(p.grant_amount)}</TableCell>
                    </TableRow>
                  ))}
                </TableBody>
              </Table>
            ) : (
              <p className="text-sm text-fg-secondary">套餐价格以页面显示为准。</p>
            )}
            <p className="text-xs text-fg-muted">订阅余额在订阅有效期内可跨自然月累计使用，到期后剩余订阅余额清零；充值余额不受影响。</p>
          </Section>
          <Section title="赠送活动">
            <Table>
              <TableHeader>
                <TableRow>
                  <TableHead>场景</TableHead>
                  <TableHead>赠送面额</TableHead>
                  <TableHead>有效期</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {GIFTS.map(([occasion, value]) => (
                  <TableRow key={occasion}>
                    <TableCell>{occasion}</TableCell>
                    <TableCell className="font-mono tabular-nums">{value}</TableCell>
                    <TableCell>长期有效</TableCell>
                  </TableRow>
                ))}
              </TableBody>
            </Table>
            <p className="text-xs text-fg-muted">
              赠送的余额不能退款或转赠。消费时优先使用快到期的余额（订阅余额），长期有效的余额（赠送、充值）最后使用，避免余额过期浪费。
            </p>
          </Section>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={props.onClose}>
            关闭
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
