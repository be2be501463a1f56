#include "engine/behaviour/kvo_time.h"

#include <chrono>

CKvoTime::~CKvoTime() = default;

void CKvoTime::SetCurrentTime(double time)
{
    m_currentTime = time;
}

double CKvoTime::GetCurrentTime()
{
    return m_currentTime;
}

double CKvoTime::Update()
{
    using namespace std::chrono;
    m_currentTime = duration<double>(system_clock::now().time_since_epoch()).count();
    return m_currentTime;
}
