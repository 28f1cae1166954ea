#include "importer/FourWeightChoice.h"

#include <algorithm>
#include <bitset>
#include <cmath>

namespace
{
using Weight = FourWeightChoice::Weight;

// A choice is taken over truncation only when it lowers the squared deviation by more than
// this share, and by more than this share of the vertex's own squared distance from the
// origin summed over the poses (below that, the arithmetic's rounding decides).
const double clearGain = 1e-3;
const double roundingFloor = 1e-12;
// Added to the diagonal, relative to its largest entry, so that bones that move alike (a
// singular system) still give a solution.
const double ridge = 1e-12;

// One entry per bone, in the order of each bone's first entry, with the sum of its weights.
std::vector<Weight> Merged(const Weight* weights, size_t count)
{
    std::vector<Weight> merged;
    for (size_t i = 0; i < count; ++i)
    {
        auto same = std::find_if(merged.begin(), merged.end(),
                                 [&](const Weight& entry) { return entry.bone == weights[i].bone; });
        if (same == merged.end())
            merged.push_back(weights[i]);
        else
            same->weight += weights[i].weight;
    }
    return merged;
}

// The sum of the weights; NaN when one is negative or not finite, so that no test passes.
double Total(const std::vector<Weight>& weights)
{
    double total = 0.0;
    for (const Weight& entry : weights)
    {
        if (!std::isfinite(entry.weight) || entry.weight < 0.0f)
            return NAN;
        total += entry.weight;
    }
    return total;
}

// The indices of weights, largest weight first (the earlier entry first among equals, a
// weight that is not a number last).
std::vector<size_t> ByWeight(const std::vector<Weight>& weights)
{
    std::vector<size_t> order(weights.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto key = [&](size_t i) { return std::isnan(weights[i].weight) ? -INFINITY : weights[i].weight; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) > key(b); });
    return order;
}

// Solves the k x k system (row by row in a) for a right side of ones, by elimination with
// partial pivoting; false when it is singular or the solution is not finite.
bool SolveForOnes(std::array<double, 16>& a, unsigned k, std::array<double, 4>& x)
{
    std::array<double, 4> b{1.0, 1.0, 1.0, 1.0};
    for (unsigned col = 0; col < k; ++col)
    {
        unsigned pivot = col;
        for (unsigned row = col + 1; row < k; ++row)
            if (std::abs(a[row * 4 + col]) > std::abs(a[pivot * 4 + col]))
                pivot = row;
        if (!(std::abs(a[pivot * 4 + col]) > 0.0))
            return false;
        for (unsigned c = 0; c < k; ++c)
            std::swap(a[col * 4 + c], a[pivot * 4 + c]);
        std::swap(b[col], b[pivot]);
        for (unsigned row = col + 1; row < k; ++row)
        {
            const double factor = a[row * 4 + col] / a[col * 4 + col];
            for (unsigned c = col; c < k; ++c)
                a[row * 4 + c] -= factor * a[col * 4 + c];
            b[row] -= factor * b[col];
        }
    }
    for (unsigned row = k; row-- > 0;)
    {
        double value = b[row];
        for (unsigned c = row + 1; c < k; ++c)
            value -= a[row * 4 + c] * x[c];
        x[row] = value / a[row * 4 + row];
        if (!std::isfinite(x[row]))
            return false;
    }
    return true;
}

// Some candidates (by index), their weights and the squared deviation those give.
struct Support
{
    std::array<unsigned, 4> members{};
    std::array<double, 4> weights{};
    unsigned size = 0;
    double cost = 0.0;
};

// The squared deviation of the support's weights under the products h (n x n).
double Cost(const std::vector<double>& h, size_t n, const Support& support)
{
    double cost = 0.0;
    for (unsigned i = 0; i < support.size; ++i)
        for (unsigned j = 0; j < support.size; ++j)
            cost += support.weights[i] * support.weights[j] * h[support.members[i] * n + support.members[j]];
    return cost;
}

// The candidates of mask's bits and their least squared deviation, found without the sign
// constraint (weights proportional to the deviation products' inverse times ones, each
// diagonal entry raised by shift); false when a weight comes out negative or the system is
// singular.
bool SolveSupport(const std::vector<double>& h, size_t n, unsigned mask, double shift, Support& support)
{
    support.size = 0;
    for (unsigned i = 0; i < n; ++i)
        if (mask & (1u << i))
            support.members[support.size++] = i;
    std::array<double, 16> a{};
    for (unsigned i = 0; i < support.size; ++i)
        for (unsigned j = 0; j < support.size; ++j)
            a[i * 4 + j] = h[support.members[i] * n + support.members[j]] + (i == j ? shift : 0.0);
    std::array<double, 4> x{};
    if (!SolveForOnes(a, support.size, x))
        return false;
    double sum = 0.0;
    for (unsigned i = 0; i < support.size; ++i)
        sum += x[i];
    if (!(sum > 0.0))
        return false;
    for (unsigned i = 0; i < support.size; ++i)
    {
        support.weights[i] = x[i] / sum;
        if (support.weights[i] < 0.0)
            return false;
    }
    support.cost = Cost(h, n, support);
    return true;
}

// The support of at most four of the n candidates with the least squared deviation. Each
// optimum on the simplex is the unconstrained optimum of the candidates it weights, so
// trying every support of one to four candidates finds it. False when none solves.
bool BestSupport(const std::vector<double>& h, size_t n, Support& best)
{
    double largest = 0.0;
    for (size_t i = 0; i < n; ++i)
        largest = std::max(largest, h[i * n + i]);
    const double shift = ridge * largest;
    bool found = false;
    Support support;
    for (unsigned mask = 1; mask < (1u << n); ++mask)
        if (std::bitset<32>(mask).count() <= FourWeightChoice::Kept && SolveSupport(h, n, mask, shift, support) &&
            (!found || support.cost < best.cost))
        {
            best = support;
            found = true;
        }
    return found;
}
} // namespace

FourWeightChoice::FourWeightChoice(std::vector<Ogre::Affine3> matrices_, size_t bones_) :
    matrices(std::move(matrices_)),
    bones(bones_),
    poses(bones_ > 0 ? matrices.size() / bones_ : 0)
{
}

FourWeightChoice::Choice FourWeightChoice::Truncation(const std::vector<Weight>& weights)
{
    std::vector<size_t> kept = ByWeight(weights);
    kept.resize(std::min<size_t>(kept.size(), Kept));
    // Scaled as Assimp's bone weight limit scaled them (the sum taken largest first, then its
    // inverse), so that the vertices it used to cut keep their weights.
    float sum = 0.0f;
    for (size_t i : kept)
        sum += weights[i].weight;
    const float scale = sum != 0.0f && weights.size() > Kept ? 1.0f / sum : 1.0f;
    std::sort(kept.begin(), kept.end());
    Choice choice;
    choice.bones = static_cast<unsigned>(weights.size());
    for (size_t i : kept)
        choice.weights[choice.count++] = {weights[i].bone, weights[i].weight * scale};
    return choice;
}

FourWeightChoice::Choice FourWeightChoice::Choose(const Ogre::Vector3& position, const Weight* weights, size_t count)
{
    const std::vector<Weight> merged = Merged(weights, count);
    const Choice truncation = Truncation(merged);
    const double total = Total(merged);
    const bool known = std::all_of(merged.begin(), merged.end(), [this](const Weight& entry) { return entry.bone < bones; });
    if (merged.size() <= Kept || !(total > 0.0) || !std::isfinite(total) || !known || poses == 0)
        return truncation;

    // The candidates, largest weight first: the first four are the truncation's.
    const std::vector<size_t> order = ByWeight(merged);
    std::vector<Weight> sorted;
    for (size_t i : order)
        sorted.push_back({merged[i].bone, static_cast<float>(merged[i].weight / total)});
    const size_t n = std::min<size_t>(sorted.size(), MostCandidates);
    std::vector<double> h;
    const double scale = DeviationProducts(position, sorted, n, h);

    Support truncated;
    truncated.size = Kept;
    double keptSum = 0.0;
    for (unsigned i = 0; i < Kept; ++i)
        keptSum += sorted[i].weight;
    for (unsigned i = 0; i < Kept; ++i)
    {
        truncated.members[i] = i;
        truncated.weights[i] = sorted[i].weight / keptSum;
    }
    const double truncationCost = Cost(h, n, truncated);
    Support best;
    if (!BestSupport(h, n, best) ||
        best.cost + std::max(clearGain * truncationCost, roundingFloor * scale) >= truncationCost)
        return truncation;

    // Back into the order of the vertex's entries.
    std::vector<std::pair<size_t, Weight>> picked;
    for (unsigned i = 0; i < best.size; ++i)
        picked.push_back({order[best.members[i]], {sorted[best.members[i]].bone, static_cast<float>(best.weights[i])}});
    std::sort(picked.begin(), picked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Choice choice;
    choice.bones = static_cast<unsigned>(merged.size());
    choice.truncated = false;
    for (const auto& entry : picked)
        choice.weights[choice.count++] = entry.second;
    return choice;
}

const FourWeightChoice::Moment& FourWeightChoice::MomentOf(unsigned short a, unsigned short b)
{
    const uint64_t key = static_cast<uint64_t>(a) * bones + b;
    auto found = moments.find(key);
    if (found != moments.end())
        return found->second;
    Moment moment{};
    for (size_t p = 0; p < poses; ++p)
    {
        const Ogre::Affine3& first = matrices[p * bones + a];
        const Ogre::Affine3& second = matrices[p * bones + b];
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c)
            {
                double sum = 0.0;
                for (unsigned row = 0; row < 3; ++row)
                    sum += static_cast<double>(first[row][r]) * second[row][c];
                moment[r * 4 + c] += sum;
            }
    }
    return moments.emplace(key, moment).first->second;
}

double FourWeightChoice::DeviationProducts(const Ogre::Vector3& position, const std::vector<Weight>& weights,
                                           size_t candidates, std::vector<double>& deviation)
{
    // g[i][j]: the sum over the poses of the products of bones i and j's skinned positions.
    const size_t n = weights.size();
    const double point[4] = {position.x, position.y, position.z, 1.0};
    std::vector<double> g(n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i; j < n; ++j)
        {
            const bool ordered = weights[i].bone <= weights[j].bone;
            const Moment& moment = ordered ? MomentOf(weights[i].bone, weights[j].bone)
                                           : MomentOf(weights[j].bone, weights[i].bone);
            double value = 0.0;
            for (unsigned r = 0; r < 4; ++r)
                for (unsigned c = 0; c < 4; ++c)
                    value += point[r] * moment[r * 4 + c] * point[c];
            g[i * n + j] = g[j * n + i] = value;
        }
    // With the all-weight skinned position t = sum of w_k y_k, the deviation products are
    // (y_i - t).(y_j - t) = g_ij - (g w)_i - (g w)_j + w.g.w.
    std::vector<double> gw(n, 0.0);
    double wgw = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        for (size_t k = 0; k < n; ++k)
            gw[i] += g[i * n + k] * weights[k].weight;
        wgw += weights[i].weight * gw[i];
    }
    deviation.assign(candidates * candidates, 0.0);
    for (size_t i = 0; i < candidates; ++i)
        for (size_t j = 0; j < candidates; ++j)
            deviation[i * candidates + j] = g[i * n + j] - gw[i] - gw[j] + wgw;
    return wgw;
}
