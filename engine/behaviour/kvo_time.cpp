#include "engine/behaviour/kvo_time.h"

CKvoTime::~CKvoTime() = default;

void CKvoTime::SetCurrentTime(double time)
{
    m_currentTime = time;
}

double CKvoTime::GetCurrentTime()
{
    return m_currentTime;
}
