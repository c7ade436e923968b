/*
 * Forwards each call of the device model to the bound link component, and falls back when nothing
 * is bound. In that case sends are dropped, the kind is -1, the port is the component's no-port
 * value, the link is unhealthy and no frame is popped. Until Bind is given a link, no call has any
 * effect. The three GPIO output calls also need a GPIO-kind link whose port is present.
 */
#include "device/DvioLinkAdapter.h"

#include "link/DVIOController.h"

namespace orv {

int TDvioLinkAdapter::LinkKind() const
{
    return fLink ? fLink->LinkKind() : -1;
}

int TDvioLinkAdapter::PortNumber() const
{
    return fLink ? fLink->PortNumber() : TDVIOController::kNoPort;
}

bool TDvioLinkAdapter::LinkHealthy()
{
    return fLink && fLink->LinkHealthy();
}

void TDvioLinkAdapter::SendGpioCanFrame(int channel, const TCanRecord& record)
{
    if (fLink)
        fLink->SendGpioCanFrame(channel, record);
}

void TDvioLinkAdapter::SendAdapterFrame(const TCanRecord& record)
{
    if (fLink)
        fLink->SendAdapterFrame(record);
}

void TDvioLinkAdapter::SendSerialFrame(uint8_t code, uint32_t dataLow, uint32_t dataHigh)
{
    if (fLink)
        fLink->SendSerialFrame(code, dataLow, dataHigh);
}

bool TDvioLinkAdapter::PopCanFrame(int channel, TCanRecord& record)
{
    if (!fLink)
        return false;
    // A value is copied into the caller's record only when a frame was waiting; otherwise the
    // record is left as it was.
    auto r = fLink->PopCanFrame(channel);
    if (!r)
        return false;
    record = *r;
    return true;
}

void TDvioLinkAdapter::MarkPingFailed()
{
    if (!fLink)
        return;
    TLinkHealth& h = fLink->Health();
    const int kind = fLink->LinkKind();
    // Only the ping of the link's own kind is marked. A kind that is none of the three marks
    // nothing.
    if (IsGpioKind(kind))
        h.SetGpioPingFailed(true);
    else if (IsSerialKind(kind))
        h.SetSerialPingFailed(true);
    else if (IsUsbCanKind(kind))
        h.SetUsbCanPingFailed(true);
}

void TDvioLinkAdapter::SetChannelConfig(int channel, int code)
{
    if (fLink)
        fLink->SetChannelConfig(channel, static_cast<uint8_t>(code));
}

bool TDvioLinkAdapter::GpioBoard() const
{
    return fLink && IsGpioKind(fLink->LinkKind()) && fLink->PortPresent();
}

bool TDvioLinkAdapter::SetGpioDirections(uint8_t outputs)
{
    if (!GpioBoard())
        return false;
    // True means the request was passed on to the component, not that the board carried it out.
    fLink->SetGpioDirections(outputs);
    return true;
}

bool TDvioLinkAdapter::SetGpioBits(uint8_t bits)
{
    if (!GpioBoard())
        return false;
    fLink->SetGpioBits(bits);
    return true;
}

bool TDvioLinkAdapter::ClearGpioBits(uint8_t bits, uint8_t flag)
{
    if (!GpioBoard())
        return false;
    fLink->ClearGpioBits(bits, flag);
    return true;
}

} // namespace orv
