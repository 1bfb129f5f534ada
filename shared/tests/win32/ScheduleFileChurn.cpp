// One writer of the schedule-file sharing test, as the scheduler or the main
// program would be: saves its list, reads the file back, round after round,
// through the shared schedule-file code.
//   schedule_file_churn <file> <writer number> <rounds>
// Exit status 0 when every save went through and every read was whole.
#include <cstdio>
#include <cstdlib>

#include "ScheduleChurn.h"

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string path = argv[1];
    const int writer = atoi(argv[2]), rounds = atoi(argv[3]);
    int failedSaves = 0, tornReads = 0;
    for (int round = 0; round < rounds; ++round) {
        tvx::ScheduleList list = tvx_test::ChurnList(writer, round);
        const tvx::ScheduleSaveResult saved = tvx::SaveScheduleFile(path, list, 0, 5);
        if (!saved.Written) {
            ++failedSaves;
            fprintf(stderr, "writer %d round %d: %s\n", writer, round, tvx::DescribeSave(saved.Save).c_str());
        }
        tvx::ScheduleList back;
        std::string why;
        if (!tvx::LoadScheduleFile(path, back) || !tvx_test::IsWholeChurnList(back, &why)) {
            ++tornReads;
            fprintf(stderr, "writer %d round %d: torn read: %s\n", writer, round, why.c_str());
        }
    }
    printf("writer %d: %d rounds, %d failed saves, %d torn reads\n", writer, rounds, failedSaves, tornReads);
    return failedSaves || tornReads ? 1 : 0;
}
