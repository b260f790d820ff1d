// The follow-up half of lead capture: the "私信账号" and "自动跟进" tabs and the lead
// detail's sequence section.
export { ChannelsTab } from "./channels_tab";
export { SequencesTab } from "./sequences_tab";
export { LeadFollowUpSection } from "./lead_followup_section";
